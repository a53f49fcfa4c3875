// Texts of the keyboard map, the list labels read by screen readers and the result groups named
// by the page, merged into the language tables of i18n.ts.
import type { Section } from './i18n';

type Block = Partial<Record<Section, Record<string, string>>>;

export const KEY_TEXTS: Record<string, Block> = {
  en: {
    search: {
      group_plugin: 'Plugins', group_plugin_missing: 'Plugins', group_action: 'Views', group_screenshot_full: 'Screenshot',
      group_screenshot_snip: 'Screenshot', group_hint: 'Try', group_ai: 'AI', group_gif_loading: 'GIFs',
      group_weather_loading: 'Weather', group_reminder: 'Reminders', group_brightness: 'Brightness',
      group_translate: 'Translation', group_weather: 'Weather', group_date: 'Date & Time', group_text: 'Text & Encoding',
      group_password: 'Passwords', group_pins: 'Pinned', group_http: 'HTTP', group_answer: 'Answers',
    },
    ui: {
      aria_search: 'Search', aria_views: 'Views', aria_results: 'Results',
      key_nth_tab: 'Open the tab with that number', key_step_tab: 'Next / previous tab',
      key_focus: 'Search box, tabs, results, footer', key_tab_bar: 'Move along the tab bar',
      key_ends: 'First / last result', key_row_menu: 'Actions of the selected result',
      key_select_all: 'Select the search text', key_edit_note: 'Edit the selected note',
    },
  },
  ru: {
    search: {
      group_plugin: 'Плагины', group_plugin_missing: 'Плагины', group_action: 'Разделы', group_screenshot_full: 'Снимок экрана',
      group_screenshot_snip: 'Снимок экрана', group_hint: 'Попробуйте', group_ai: 'ИИ', group_gif_loading: 'GIF',
      group_weather_loading: 'Погода', group_reminder: 'Напоминания', group_brightness: 'Яркость',
      group_translate: 'Перевод', group_weather: 'Погода', group_date: 'Дата и время', group_text: 'Текст и кодировки',
      group_password: 'Пароли', group_pins: 'Закреплённое', group_http: 'HTTP', group_answer: 'Ответы',
    },
    ui: {
      aria_search: 'Поиск', aria_views: 'Разделы', aria_results: 'Результаты',
      key_nth_tab: 'Открыть вкладку с этим номером', key_step_tab: 'Следующая / предыдущая вкладка',
      key_focus: 'Поле поиска, вкладки, результаты, нижняя панель', key_tab_bar: 'Перемещение по вкладкам',
      key_ends: 'Первый / последний результат', key_row_menu: 'Действия с выбранным результатом',
      key_select_all: 'Выделить текст поиска', key_edit_note: 'Изменить выбранную заметку',
    },
  },
  de: {
    search: {
      group_plugin: 'Plugins', group_plugin_missing: 'Plugins', group_action: 'Ansichten', group_screenshot_full: 'Bildschirmfoto',
      group_screenshot_snip: 'Bildschirmfoto', group_hint: 'Probieren', group_ai: 'KI', group_gif_loading: 'GIFs',
      group_weather_loading: 'Wetter', group_reminder: 'Erinnerungen', group_brightness: 'Helligkeit',
      group_translate: 'Übersetzung', group_weather: 'Wetter', group_date: 'Datum & Uhrzeit', group_text: 'Text & Kodierung',
      group_password: 'Passwörter', group_pins: 'Angeheftet', group_http: 'HTTP', group_answer: 'Antworten',
    },
    ui: {
      aria_search: 'Suche', aria_views: 'Ansichten', aria_results: 'Ergebnisse',
      key_nth_tab: 'Den Tab mit dieser Nummer öffnen', key_step_tab: 'Nächster / vorheriger Tab',
      key_focus: 'Suchfeld, Tabs, Ergebnisse, Fußleiste', key_tab_bar: 'In der Tab-Leiste wechseln',
      key_ends: 'Erstes / letztes Ergebnis', key_row_menu: 'Aktionen zum gewählten Ergebnis',
      key_select_all: 'Suchtext markieren', key_edit_note: 'Gewählte Notiz bearbeiten',
    },
  },
  es: {
    search: {
      group_plugin: 'Complementos', group_plugin_missing: 'Complementos', group_action: 'Vistas', group_screenshot_full: 'Captura de pantalla',
      group_screenshot_snip: 'Captura de pantalla', group_hint: 'Prueba', group_ai: 'IA', group_gif_loading: 'GIF',
      group_weather_loading: 'Tiempo', group_reminder: 'Recordatorios', group_brightness: 'Brillo',
      group_translate: 'Traducción', group_weather: 'Tiempo', group_date: 'Fecha y hora', group_text: 'Texto y codificación',
      group_password: 'Contraseñas', group_pins: 'Fijados', group_http: 'HTTP', group_answer: 'Respuestas',
    },
    ui: {
      aria_search: 'Buscar', aria_views: 'Vistas', aria_results: 'Resultados',
      key_nth_tab: 'Abrir la pestaña con ese número', key_step_tab: 'Pestaña siguiente / anterior',
      key_focus: 'Búsqueda, pestañas, resultados, pie', key_tab_bar: 'Moverse por las pestañas',
      key_ends: 'Primer / último resultado', key_row_menu: 'Acciones del resultado elegido',
      key_select_all: 'Seleccionar el texto buscado', key_edit_note: 'Editar la nota elegida',
    },
  },
  fr: {
    search: {
      group_plugin: 'Extensions', group_plugin_missing: 'Extensions', group_action: 'Vues', group_screenshot_full: "Capture d'écran",
      group_screenshot_snip: "Capture d'écran", group_hint: 'Essayez', group_ai: 'IA', group_gif_loading: 'GIF',
      group_weather_loading: 'Météo', group_reminder: 'Rappels', group_brightness: 'Luminosité',
      group_translate: 'Traduction', group_weather: 'Météo', group_date: 'Date et heure', group_text: 'Texte et encodage',
      group_password: 'Mots de passe', group_pins: 'Épinglés', group_http: 'HTTP', group_answer: 'Réponses',
    },
    ui: {
      aria_search: 'Recherche', aria_views: 'Vues', aria_results: 'Résultats',
      key_nth_tab: "Ouvrir l'onglet de ce numéro", key_step_tab: 'Onglet suivant / précédent',
      key_focus: 'Recherche, onglets, résultats, pied de page', key_tab_bar: 'Se déplacer dans les onglets',
      key_ends: 'Premier / dernier résultat', key_row_menu: 'Actions du résultat choisi',
      key_select_all: 'Sélectionner le texte cherché', key_edit_note: 'Modifier la note choisie',
    },
  },
  it: {
    search: {
      group_plugin: 'Plugin', group_plugin_missing: 'Plugin', group_action: 'Viste', group_screenshot_full: 'Screenshot',
      group_screenshot_snip: 'Screenshot', group_hint: 'Prova', group_ai: 'IA', group_gif_loading: 'GIF',
      group_weather_loading: 'Meteo', group_reminder: 'Promemoria', group_brightness: 'Luminosità',
      group_translate: 'Traduzione', group_weather: 'Meteo', group_date: 'Data e ora', group_text: 'Testo e codifica',
      group_password: 'Password', group_pins: 'Fissati', group_http: 'HTTP', group_answer: 'Risposte',
    },
    ui: {
      aria_search: 'Cerca', aria_views: 'Viste', aria_results: 'Risultati',
      key_nth_tab: 'Apri la scheda con quel numero', key_step_tab: 'Scheda successiva / precedente',
      key_focus: 'Ricerca, schede, risultati, piè di pagina', key_tab_bar: 'Spostarsi tra le schede',
      key_ends: 'Primo / ultimo risultato', key_row_menu: 'Azioni del risultato scelto',
      key_select_all: 'Seleziona il testo cercato', key_edit_note: 'Modifica la nota scelta',
    },
  },
  ja: {
    search: {
      group_plugin: 'プラグイン', group_plugin_missing: 'プラグイン', group_action: 'ビュー', group_screenshot_full: 'スクリーンショット',
      group_screenshot_snip: 'スクリーンショット', group_hint: 'お試し', group_ai: 'AI', group_gif_loading: 'GIF',
      group_weather_loading: '天気', group_reminder: 'リマインダー', group_brightness: '明るさ',
      group_translate: '翻訳', group_weather: '天気', group_date: '日付と時刻', group_text: 'テキストとエンコード',
      group_password: 'パスワード', group_pins: 'ピン留め', group_http: 'HTTP', group_answer: '回答',
    },
    ui: {
      aria_search: '検索', aria_views: 'ビュー', aria_results: '結果',
      key_nth_tab: 'その番号のタブを開く', key_step_tab: '次 / 前のタブ',
      key_focus: '検索欄、タブ、結果、フッター', key_tab_bar: 'タブバー内を移動',
      key_ends: '最初 / 最後の結果', key_row_menu: '選択した結果の操作',
      key_select_all: '検索テキストを選択', key_edit_note: '選択したメモを編集',
    },
  },
  zh: {
    search: {
      group_plugin: '插件', group_plugin_missing: '插件', group_action: '视图', group_screenshot_full: '截图',
      group_screenshot_snip: '截图', group_hint: '试试', group_ai: 'AI', group_gif_loading: 'GIF',
      group_weather_loading: '天气', group_reminder: '提醒', group_brightness: '亮度',
      group_translate: '翻译', group_weather: '天气', group_date: '日期和时间', group_text: '文本与编码',
      group_password: '密码', group_pins: '已固定', group_http: 'HTTP', group_answer: '答案',
    },
    ui: {
      aria_search: '搜索', aria_views: '视图', aria_results: '结果',
      key_nth_tab: '打开对应编号的标签页', key_step_tab: '下一个 / 上一个标签页',
      key_focus: '搜索框、标签页、结果、底栏', key_tab_bar: '在标签栏中移动',
      key_ends: '第一个 / 最后一个结果', key_row_menu: '所选结果的操作',
      key_select_all: '选中搜索文本', key_edit_note: '编辑所选笔记',
    },
  },
};
