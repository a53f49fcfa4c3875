// Page texts in eight languages. A key missing from a table falls back to English.
import { VIEW_TEXTS } from './i18n_views';
import { KEY_TEXTS } from './i18n_keys';

export type Section = 'search' | 'clipboard' | 'settings' | 'extra' | 'ui';
export type TextTable = Record<Section, Record<string, string>>;

export const LANGS = ['en', 'ru', 'de', 'es', 'fr', 'it', 'ja', 'zh'] as const;
export type Lang = (typeof LANGS)[number];
/** Each language named in itself, for the language list. */
export const LANG_NAMES: Record<Lang, string> = {
  en: 'English', ru: 'Русский', de: 'Deutsch', es: 'Español', fr: 'Français', it: 'Italiano', ja: '日本語', zh: '中文',
};

const en: TextTable = {
  search: { noResults: 'No results for' },
  clipboard: {
    history: 'HISTORY', clear: 'Clear', empty: 'Clipboard history is empty', type: 'Type', size: 'Size',
    copied_at: 'Copied', text: 'Text', image: 'Image', chars: 'chars', copyToClipboard: 'Copy to Clipboard',
    copied: 'Copied!',
  },
  settings: {
    title: 'Settings', general: 'GENERAL', startOnLogin: 'Start on Login',
    startOnLoginDesc: 'Launch Tulvo when Windows starts', globalHotkey: 'Global Hotkey',
    clipboardHistory: 'Clipboard History', clipboardDesc: 'Monitor clipboard changes', fileSearch: 'FILE SEARCH',
    indexHidden: 'Index Hidden Files', indexHiddenDesc: 'Include hidden and system files',
    drivesToIndex: 'Drives to Index', reindex: 'Reindex', resetBlacklist: 'Reset Hidden Results',
  },
  extra: {
    appearance: 'APPEARANCE', language: 'Language', interfaceLang: 'Interface language',
    noNotes: 'No notes yet', allNotes: 'ALL NOTES', noActiveTimers: 'No active timers',
    pinHint: 'Right-click any result to pin here',
  },
  ui: {
    notes: 'Notes', timerStart: 'to start one', searchEmoji: 'Search emoji...', noEmoji: 'No emoji found',
    noMonitors: 'No controllable monitors found', testingSpeed: 'Testing speed...', ping: 'PING',
    download: 'DOWNLOAD', upload: 'UPLOAD', runAgain: 'Run Again', speedError: 'Error running speed test',
    tab_search: 'Search', tab_clipboard: 'Clipboard', tab_ai: 'AI', tab_notes: 'Notes', tab_timers: 'Timers',
    tab_reminders: 'Reminders', tab_recent: 'Recent', tab_emoji: 'Emoji', tab_unicode: 'Unicode',
    tab_brightness: 'Brightness',
    title_timers: 'Timers', title_reminders: 'Reminders', title_recent: 'Recent Files', title_emoji: 'Emoji',
    title_unicode: 'Unicode', title_brightness: 'Brightness', title_help: 'Help', title_vault: 'Password Vault',
    title_speedtest: 'Speed Test',
  },
};

const ru: TextTable = {
  search: { noResults: 'Ничего не найдено по запросу' },
  clipboard: {
    history: 'ИСТОРИЯ', clear: 'Очистить', empty: 'История буфера обмена пуста', type: 'Тип', size: 'Размер',
    copied_at: 'Скопировано', text: 'Текст', image: 'Изображение', chars: 'симв.',
    copyToClipboard: 'Копировать в буфер', copied: 'Скопировано!',
  },
  settings: {
    title: 'Настройки', general: 'ОСНОВНЫЕ', startOnLogin: 'Запуск при входе', startOnLoginDesc: 'Запускать Tulvo при старте системы', globalHotkey: 'Глобальная клавиша', clipboardHistory: 'История буфера', clipboardDesc: 'Следить за буфером обмена', fileSearch: 'ПОИСК ФАЙЛОВ', indexHidden: 'Скрытые файлы', indexHiddenDesc: 'Включать скрытые и системные файлы', drivesToIndex: 'Диски для индекса', reindex: 'Переиндексировать', resetBlacklist: 'Сбросить скрытые результаты',
  },
  extra: {
    appearance: 'ОФОРМЛЕНИЕ', language: 'Язык', interfaceLang: 'Язык интерфейса',
    noNotes: 'Заметок пока нет', allNotes: 'ВСЕ ЗАМЕТКИ', noActiveTimers: 'Нет активных таймеров',
    pinHint: 'Щёлкните правой кнопкой по результату, чтобы закрепить',
  },
  ui: {
    notes: 'Заметки', timerStart: 'чтобы запустить', searchEmoji: 'Поиск эмодзи...', noEmoji: 'Эмодзи не найдены',
    noMonitors: 'Нет управляемых мониторов', testingSpeed: 'Измеряем скорость...', ping: 'ПИНГ',
    download: 'ЗАГРУЗКА', upload: 'ОТДАЧА', runAgain: 'Ещё раз', speedError: 'Ошибка теста скорости',
    tab_search: 'Поиск', tab_clipboard: 'Буфер', tab_ai: 'ИИ', tab_notes: 'Заметки', tab_timers: 'Таймеры',
    tab_reminders: 'Напоминания', tab_recent: 'Недавние', tab_emoji: 'Эмодзи', tab_unicode: 'Юникод',
    tab_brightness: 'Яркость',
    title_timers: 'Таймеры', title_reminders: 'Напоминания', title_recent: 'Недавние файлы', title_emoji: 'Эмодзи',
    title_unicode: 'Юникод', title_brightness: 'Яркость', title_help: 'Справка', title_vault: 'Хранилище паролей',
    title_speedtest: 'Тест скорости',
  },
};

const de: TextTable = {
  search: { noResults: 'Keine Ergebnisse für' },
  clipboard: {
    history: 'VERLAUF', clear: 'Leeren', empty: 'Der Zwischenablage-Verlauf ist leer', type: 'Typ', size: 'Größe',
    copied_at: 'Kopiert', text: 'Text', image: 'Bild', chars: 'Zeichen', copyToClipboard: 'In Zwischenablage',
    copied: 'Kopiert!',
  },
  settings: {
    title: 'Einstellungen', general: 'ALLGEMEIN', startOnLogin: 'Beim Anmelden starten', startOnLoginDesc: 'Tulvo beim Systemstart öffnen', globalHotkey: 'Globale Tastenkombination', clipboardHistory: 'Zwischenablage-Verlauf', clipboardDesc: 'Änderungen der Zwischenablage verfolgen', fileSearch: 'DATEISUCHE', indexHidden: 'Versteckte Dateien indexieren', indexHiddenDesc: 'Versteckte und Systemdateien einbeziehen', drivesToIndex: 'Zu indexierende Laufwerke', reindex: 'Neu indexieren', resetBlacklist: 'Ausgeblendete Ergebnisse zurücksetzen',
  },
  extra: {
    appearance: 'DARSTELLUNG', language: 'Sprache', interfaceLang: 'Sprache der Oberfläche',
    noNotes: 'Noch keine Notizen', allNotes: 'ALLE NOTIZEN', noActiveTimers: 'Keine aktiven Timer',
    pinHint: 'Rechtsklick auf ein Ergebnis, um es hier anzuheften',
  },
  ui: {
    notes: 'Notizen', timerStart: 'zum Starten', searchEmoji: 'Emoji suchen...', noEmoji: 'Keine Emoji gefunden',
    noMonitors: 'Keine steuerbaren Monitore gefunden', testingSpeed: 'Geschwindigkeit wird gemessen...',
    ping: 'PING', download: 'DOWNLOAD', upload: 'UPLOAD', runAgain: 'Erneut testen',
    speedError: 'Fehler beim Geschwindigkeitstest',
    tab_search: 'Suche', tab_clipboard: 'Ablage', tab_ai: 'KI', tab_notes: 'Notizen', tab_timers: 'Timer',
    tab_reminders: 'Erinnerungen', tab_recent: 'Zuletzt', tab_emoji: 'Emoji', tab_unicode: 'Unicode',
    tab_brightness: 'Helligkeit',
    title_timers: 'Timer', title_reminders: 'Erinnerungen', title_recent: 'Zuletzt verwendet', title_emoji: 'Emoji',
    title_unicode: 'Unicode', title_brightness: 'Helligkeit', title_help: 'Hilfe', title_vault: 'Passwort-Tresor',
    title_speedtest: 'Geschwindigkeitstest',
  },
};

const es: TextTable = {
  search: { noResults: 'Sin resultados para' },
  clipboard: {
    history: 'HISTORIAL', clear: 'Borrar', empty: 'El historial del portapapeles está vacío', type: 'Tipo',
    size: 'Tamaño', copied_at: 'Copiado', text: 'Texto', image: 'Imagen', chars: 'caracteres',
    copyToClipboard: 'Copiar al portapapeles', copied: '¡Copiado!',
  },
  settings: {
    title: 'Ajustes', general: 'GENERAL', startOnLogin: 'Iniciar al entrar', startOnLoginDesc: 'Abrir Tulvo al iniciar el sistema', globalHotkey: 'Atajo global', clipboardHistory: 'Historial del portapapeles', clipboardDesc: 'Vigilar los cambios del portapapeles', fileSearch: 'BÚSQUEDA DE ARCHIVOS', indexHidden: 'Indexar archivos ocultos', indexHiddenDesc: 'Incluir archivos ocultos y de sistema', drivesToIndex: 'Unidades a indexar', reindex: 'Reindexar', resetBlacklist: 'Restablecer resultados ocultos',
  },
  extra: {
    appearance: 'APARIENCIA', language: 'Idioma', interfaceLang: 'Idioma de la interfaz',
    noNotes: 'Aún no hay notas', allNotes: 'TODAS LAS NOTAS', noActiveTimers: 'No hay temporizadores activos',
    pinHint: 'Haz clic derecho en un resultado para fijarlo aquí',
  },
  ui: {
    notes: 'Notas', timerStart: 'para iniciar uno', searchEmoji: 'Buscar emoji...', noEmoji: 'No se encontraron emoji',
    noMonitors: 'No hay monitores controlables', testingSpeed: 'Midiendo velocidad...', ping: 'PING',
    download: 'DESCARGA', upload: 'SUBIDA', runAgain: 'Repetir', speedError: 'Error en la prueba de velocidad',
    tab_search: 'Buscar', tab_clipboard: 'Portapapeles', tab_ai: 'IA', tab_notes: 'Notas', tab_timers: 'Temporizadores',
    tab_reminders: 'Recordatorios', tab_recent: 'Recientes', tab_emoji: 'Emoji', tab_unicode: 'Unicode',
    tab_brightness: 'Brillo',
    title_timers: 'Temporizadores', title_reminders: 'Recordatorios', title_recent: 'Archivos recientes',
    title_emoji: 'Emoji', title_unicode: 'Unicode', title_brightness: 'Brillo', title_help: 'Ayuda',
    title_vault: 'Bóveda de contraseñas', title_speedtest: 'Prueba de velocidad',
  },
};

const fr: TextTable = {
  search: { noResults: 'Aucun résultat pour' },
  clipboard: {
    history: 'HISTORIQUE', clear: 'Effacer', empty: "L'historique du presse-papiers est vide", type: 'Type',
    size: 'Taille', copied_at: 'Copié', text: 'Texte', image: 'Image', chars: 'caractères',
    copyToClipboard: 'Copier dans le presse-papiers', copied: 'Copié !',
  },
  settings: {
    title: 'Paramètres', general: 'GÉNÉRAL', startOnLogin: 'Lancer à la connexion', startOnLoginDesc: 'Ouvrir Tulvo au démarrage du système', globalHotkey: 'Raccourci global', clipboardHistory: 'Historique du presse-papiers', clipboardDesc: 'Suivre les changements du presse-papiers', fileSearch: 'RECHERCHE DE FICHIERS', indexHidden: 'Indexer les fichiers cachés', indexHiddenDesc: 'Inclure les fichiers cachés et système', drivesToIndex: 'Lecteurs à indexer', reindex: 'Réindexer', resetBlacklist: 'Réinitialiser les résultats masqués',
  },
  extra: {
    appearance: 'APPARENCE', language: 'Langue', interfaceLang: 'Langue de l\'interface',
    noNotes: 'Aucune note pour le moment', allNotes: 'TOUTES LES NOTES', noActiveTimers: 'Aucun minuteur actif',
    pinHint: 'Clic droit sur un résultat pour l’épingler ici',
  },
  ui: {
    notes: 'Notes', timerStart: 'pour en lancer un', searchEmoji: 'Rechercher un emoji...',
    noEmoji: 'Aucun emoji trouvé', noMonitors: 'Aucun écran réglable trouvé', testingSpeed: 'Mesure du débit...',
    ping: 'PING', download: 'DESCENDANT', upload: 'MONTANT', runAgain: 'Relancer',
    speedError: 'Erreur lors du test de débit',
    tab_search: 'Recherche', tab_clipboard: 'Presse-papiers', tab_ai: 'IA', tab_notes: 'Notes', tab_timers: 'Minuteurs',
    tab_reminders: 'Rappels', tab_recent: 'Récents', tab_emoji: 'Emoji', tab_unicode: 'Unicode',
    tab_brightness: 'Luminosité',
    title_timers: 'Minuteurs', title_reminders: 'Rappels', title_recent: 'Fichiers récents', title_emoji: 'Emoji',
    title_unicode: 'Unicode', title_brightness: 'Luminosité', title_help: 'Aide',
    title_vault: 'Coffre de mots de passe', title_speedtest: 'Test de débit',
  },
};

const it: TextTable = {
  search: { noResults: 'Nessun risultato per' },
  clipboard: {
    history: 'CRONOLOGIA', clear: 'Cancella', empty: 'La cronologia degli appunti è vuota', type: 'Tipo',
    size: 'Dimensione', copied_at: 'Copiato', text: 'Testo', image: 'Immagine', chars: 'caratteri',
    copyToClipboard: 'Copia negli appunti', copied: 'Copiato!',
  },
  settings: {
    title: 'Impostazioni', general: 'GENERALE', startOnLogin: 'Avvia all\'accesso', startOnLoginDesc: 'Apri Tulvo all\'avvio del sistema', globalHotkey: 'Scorciatoia globale', clipboardHistory: 'Cronologia appunti', clipboardDesc: 'Segui le modifiche degli appunti', fileSearch: 'RICERCA FILE', indexHidden: 'Indicizza file nascosti', indexHiddenDesc: 'Includi file nascosti e di sistema', drivesToIndex: 'Unità da indicizzare', reindex: 'Reindicizza', resetBlacklist: 'Ripristina risultati nascosti',
  },
  extra: {
    appearance: 'ASPETTO', language: 'Lingua', interfaceLang: 'Lingua dell\'interfaccia',
    noNotes: 'Ancora nessuna nota', allNotes: 'TUTTE LE NOTE', noActiveTimers: 'Nessun timer attivo',
    pinHint: 'Clic destro su un risultato per fissarlo qui',
  },
  ui: {
    notes: 'Note', timerStart: 'per avviarne uno', searchEmoji: 'Cerca emoji...', noEmoji: 'Nessuna emoji trovata',
    noMonitors: 'Nessun monitor regolabile trovato', testingSpeed: 'Misurazione della velocità...', ping: 'PING',
    download: 'DOWNLOAD', upload: 'UPLOAD', runAgain: 'Ripeti', speedError: 'Errore nel test di velocità',
    tab_search: 'Cerca', tab_clipboard: 'Appunti', tab_ai: 'IA', tab_notes: 'Note', tab_timers: 'Timer',
    tab_reminders: 'Promemoria', tab_recent: 'Recenti', tab_emoji: 'Emoji', tab_unicode: 'Unicode',
    tab_brightness: 'Luminosità',
    title_timers: 'Timer', title_reminders: 'Promemoria', title_recent: 'File recenti', title_emoji: 'Emoji',
    title_unicode: 'Unicode', title_brightness: 'Luminosità', title_help: 'Guida', title_vault: 'Cassaforte password',
    title_speedtest: 'Test di velocità',
  },
};

const ja: TextTable = {
  search: { noResults: '検索結果なし:' },
  clipboard: {
    history: '履歴', clear: 'クリア', empty: 'クリップボード履歴は空です', type: '種類', size: 'サイズ',
    copied_at: 'コピー日時', text: 'テキスト', image: '画像', chars: '文字', copyToClipboard: 'クリップボードにコピー',
    copied: 'コピーしました!',
  },
  settings: {
    title: '設定', general: '一般', startOnLogin: 'ログイン時に起動', startOnLoginDesc: 'システムの起動時に Tulvo を開く', globalHotkey: 'グローバルホットキー', clipboardHistory: 'クリップボード履歴', clipboardDesc: 'クリップボードの変更を記録', fileSearch: 'ファイル検索', indexHidden: '隠しファイルを索引', indexHiddenDesc: '隠しファイルとシステムファイルを含める', drivesToIndex: '索引するドライブ', reindex: '再索引', resetBlacklist: '非表示の結果をリセット',
  },
  extra: {
    appearance: '外観', language: '言語', interfaceLang: '表示言語',
    noNotes: 'メモはまだありません', allNotes: 'すべてのメモ', noActiveTimers: '実行中のタイマーはありません',
    pinHint: '結果を右クリックしてここに固定',
  },
  ui: {
    notes: 'メモ', timerStart: 'で開始', searchEmoji: '絵文字を検索...', noEmoji: '絵文字が見つかりません',
    noMonitors: '調整できるモニターがありません', testingSpeed: '速度を測定中...', ping: 'PING',
    download: 'ダウンロード', upload: 'アップロード', runAgain: '再テスト', speedError: '速度テストでエラーが発生しました',
    tab_search: '検索', tab_clipboard: 'クリップボード', tab_ai: 'AI', tab_notes: 'メモ', tab_timers: 'タイマー',
    tab_reminders: 'リマインダー', tab_recent: '最近', tab_emoji: '絵文字', tab_unicode: 'Unicode',
    tab_brightness: '明るさ',
    title_timers: 'タイマー', title_reminders: 'リマインダー', title_recent: '最近のファイル', title_emoji: '絵文字',
    title_unicode: 'Unicode', title_brightness: '明るさ', title_help: 'ヘルプ', title_vault: 'パスワード保管庫',
    title_speedtest: '速度テスト',
  },
};

const zh: TextTable = {
  search: { noResults: '没有结果:' },
  clipboard: {
    history: '历史', clear: '清空', empty: '剪贴板历史为空', type: '类型', size: '大小', copied_at: '复制于',
    text: '文本', image: '图片', chars: '字符', copyToClipboard: '复制到剪贴板', copied: '已复制!',
  },
  settings: {
    title: '设置', general: '常规', startOnLogin: '登录时启动', startOnLoginDesc: '系统启动时打开 Tulvo', globalHotkey: '全局快捷键', clipboardHistory: '剪贴板历史', clipboardDesc: '记录剪贴板变化', fileSearch: '文件搜索', indexHidden: '索引隐藏文件', indexHiddenDesc: '包括隐藏和系统文件', drivesToIndex: '要索引的驱动器', reindex: '重新索引', resetBlacklist: '重置隐藏的结果',
  },
  extra: {
    appearance: '外观', language: '语言', interfaceLang: '界面语言',
    noNotes: '还没有笔记', allNotes: '全部笔记', noActiveTimers: '没有进行中的计时器', pinHint: '右键点击任意结果即可固定到这里',
  },
  ui: {
    notes: '笔记', timerStart: '来开始一个', searchEmoji: '搜索表情...', noEmoji: '未找到表情',
    noMonitors: '未找到可调节的显示器', testingSpeed: '正在测速...', ping: '延迟', download: '下载', upload: '上传',
    runAgain: '再测一次', speedError: '测速出错',
    tab_search: '搜索', tab_clipboard: '剪贴板', tab_ai: 'AI', tab_notes: '笔记', tab_timers: '计时器',
    tab_reminders: '提醒', tab_recent: '最近', tab_emoji: '表情', tab_unicode: 'Unicode', tab_brightness: '亮度',
    title_timers: '计时器', title_reminders: '提醒', title_recent: '最近文件', title_emoji: '表情',
    title_unicode: 'Unicode', title_brightness: '亮度', title_help: '帮助', title_vault: '密码库',
    title_speedtest: '测速',
  },
};

export const TABLES: Record<Lang, TextTable> = { en, ru, de, es, fr, it, ja, zh };
for (const lang of LANGS) {
  for (const more of [VIEW_TEXTS[lang] ?? {}, KEY_TEXTS[lang] ?? {}])
    for (const s of Object.keys(more) as Section[]) TABLES[lang][s] = { ...TABLES[lang][s], ...more[s] };
}

/** The text before and after "{code}" in `template`, for a hint with an example in code style. */
export function around(template: string): [string, string] {
  const at = template.indexOf('{code}');
  return at < 0 ? [template + ' ', ''] : [template.slice(0, at), template.slice(at + 6)];
}

/** `template` with each "{name}" replaced by its value. */
export function fill(template: string, values: Record<string, string | number>): string {
  return template.replace(/\{(\w+)\}/g, (m, k) => (Object.hasOwn(values, k) ? String(values[k]) : m));
}

/** The table of `lang` with every missing key taken from English. */
export function textTable(lang: string): TextTable {
  const t = (TABLES as Record<string, TextTable>)[lang];
  if (!t || lang === 'en') return en;
  const out = {} as TextTable;
  for (const s of Object.keys(en) as Section[]) out[s] = { ...en[s], ...(t[s] ?? {}) };
  return out;
}

/** The language in force: the setting unless empty or "auto", else the browser language. */
export function resolveLang(setting: string | null | undefined, browser: string | null | undefined): string {
  if (setting && setting !== 'auto') return setting;
  const b = String(browser ?? '').toLowerCase();
  for (const l of ['ru', 'de', 'es', 'fr', 'it', 'ja', 'zh']) if (b.startsWith(l)) return l;
  return 'en';
}
