// The help page's descriptions in the seven languages besides English, in the order of
// HELP_TEXTS; names of services and products stay as they are.

export const HELP_TEXTS = [
  'Fuzzy search apps, files, settings', 'Open settings', 'Clipboard history', 'This page', 'Math expressions',
  'Currency conversion', 'Unit conversion', 'Color picker & info', 'Color palette generator',
  'Base conversion (hex/bin/oct/dec)', 'Case converter', 'Word / char / line counter', 'Hash generator',
  'UUID v4 generator', 'Base64 encode/decode', 'URL encode/decode', 'Regex tester', 'Emoji (800+)',
  'Search GIFs (Tenor)', 'Trending GIFs', 'AI Chat', 'Timer with overlay', 'Quick reminder', 'Quick notes',
  'Pinned clipboard items', 'Password generator', 'Timezone lookup (60+ cities)', 'Days until date',
  'Date arithmetic', 'System info (CPU, RAM, disk)', 'Disk space analyzer', 'Startup manager', 'Windows services',
  'Environment variables', 'Port scanner', 'Process manager', 'Temp file cleaner', 'Volume control',
  'Monitor brightness', 'IP & geolocation', 'TCP ping', 'DNS lookup (A, MX, NS, TXT)',
  'Network adapters & connections', 'Internet speed test', 'HTTP client (GET/POST/PUT/DELETE)', 'Google', 'YouTube',
  'GitHub', 'Wikipedia', 'Reddit', 'Weather', 'Toggle Tulvo', 'Settings', 'Search', 'Close / Back',
  'Launch / Copy / Act', 'Navigate results',
] as const;

export const HELP_LANGUAGES = [
  'English', 'Russian', 'Spanish', 'French', 'German', 'Japanese', 'Chinese', 'Korean', 'Italian', 'Portuguese',
  'Turkish', 'Arabic', 'Ukrainian', 'Polish', 'Dutch', 'Swedish', 'Hindi', 'Thai', 'Vietnamese', 'Georgian',
] as const;

interface HelpTable {
  texts: string[];
  translateTo: string;
  languages: string[];
}

const G = ['Google', 'YouTube', 'GitHub', 'Wikipedia', 'Reddit'];

export const HELP_TABLES: Record<string, HelpTable> = {
  ru: {
    texts: [
      'Нечёткий поиск приложений, файлов, настроек', 'Открыть настройки', 'История буфера обмена', 'Эта страница',
      'Математические выражения', 'Конвертация валют', 'Конвертация единиц', 'Цвет: подбор и сведения',
      'Генератор палитры', 'Системы счисления (hex/bin/oct/dec)', 'Смена регистра', 'Счётчик слов / символов / строк',
      'Генератор хешей', 'Генератор UUID v4', 'Base64: кодирование/декодирование', 'URL: кодирование/декодирование',
      'Проверка регулярных выражений', 'Эмодзи (800+)', 'Поиск GIF (Tenor)', 'Популярные GIF', 'ИИ-чат',
      'Таймер с оверлеем', 'Быстрое напоминание', 'Быстрые заметки', 'Закреплённое из буфера', 'Генератор паролей',
      'Часовые пояса (60+ городов)', 'Дней до даты', 'Арифметика дат', 'О системе (ЦП, ОЗУ, диск)',
      'Анализ места на диске', 'Автозагрузка', 'Службы Windows', 'Переменные окружения', 'Сканер портов',
      'Диспетчер процессов', 'Очистка временных файлов', 'Громкость', 'Яркость монитора', 'IP и геолокация',
      'TCP-пинг', 'DNS-запрос (A, MX, NS, TXT)', 'Сетевые адаптеры и соединения', 'Тест скорости интернета',
      'HTTP-клиент (GET/POST/PUT/DELETE)', ...G, 'Погода', 'Показать/скрыть Tulvo', 'Настройки', 'Поиск',
      'Закрыть / назад', 'Запуск / копирование / действие', 'Переход по результатам',
    ],
    translateTo: 'Перевод: {x}',
    languages: [
      'английский', 'русский', 'испанский', 'французский', 'немецкий', 'японский', 'китайский', 'корейский',
      'итальянский', 'португальский', 'турецкий', 'арабский', 'украинский', 'польский', 'нидерландский', 'шведский',
      'хинди', 'тайский', 'вьетнамский', 'грузинский',
    ],
  },
  de: {
    texts: [
      'Unscharfe Suche nach Apps, Dateien, Einstellungen', 'Einstellungen öffnen', 'Zwischenablage-Verlauf',
      'Diese Seite', 'Mathematische Ausdrücke', 'Währungsumrechnung', 'Einheitenumrechnung', 'Farbwähler & Infos',
      'Farbpaletten-Generator', 'Zahlensysteme (hex/bin/oct/dec)', 'Groß-/Kleinschreibung umwandeln',
      'Wörter / Zeichen / Zeilen zählen', 'Hash-Generator', 'UUID-v4-Generator', 'Base64 kodieren/dekodieren',
      'URL kodieren/dekodieren', 'Regex-Tester', 'Emoji (800+)', 'GIFs suchen (Tenor)', 'Angesagte GIFs', 'KI-Chat',
      'Timer mit Overlay', 'Schnelle Erinnerung', 'Schnelle Notizen', 'Angeheftete Einträge', 'Passwort-Generator',
      'Zeitzonen (60+ Städte)', 'Tage bis zu einem Datum', 'Datumsrechnung', 'Systeminfo (CPU, RAM, Datenträger)',
      'Speicherplatz-Analyse', 'Autostart-Verwaltung', 'Windows-Dienste', 'Umgebungsvariablen', 'Port-Scanner',
      'Prozessverwaltung', 'Temp-Dateien aufräumen', 'Lautstärke', 'Bildschirmhelligkeit', 'IP & Standort',
      'TCP-Ping', 'DNS-Abfrage (A, MX, NS, TXT)', 'Netzwerkadapter & Verbindungen', 'Internet-Geschwindigkeitstest',
      'HTTP-Client (GET/POST/PUT/DELETE)', ...G, 'Wetter', 'Tulvo ein-/ausblenden', 'Einstellungen', 'Suche',
      'Schließen / Zurück', 'Starten / Kopieren / Ausführen', 'Durch Ergebnisse gehen',
    ],
    translateTo: 'Übersetzen: {x}',
    languages: [
      'Englisch', 'Russisch', 'Spanisch', 'Französisch', 'Deutsch', 'Japanisch', 'Chinesisch', 'Koreanisch',
      'Italienisch', 'Portugiesisch', 'Türkisch', 'Arabisch', 'Ukrainisch', 'Polnisch', 'Niederländisch',
      'Schwedisch', 'Hindi', 'Thailändisch', 'Vietnamesisch', 'Georgisch',
    ],
  },
  es: {
    texts: [
      'Búsqueda difusa de apps, archivos y ajustes', 'Abrir ajustes', 'Historial del portapapeles', 'Esta página',
      'Expresiones matemáticas', 'Conversión de monedas', 'Conversión de unidades', 'Selector de color e información',
      'Generador de paletas', 'Cambio de base (hex/bin/oct/dec)', 'Mayúsculas y minúsculas',
      'Contador de palabras / caracteres / líneas', 'Generador de hashes', 'Generador de UUID v4',
      'Base64 codificar/decodificar', 'URL codificar/decodificar', 'Probador de regex', 'Emoji (800+)',
      'Buscar GIF (Tenor)', 'GIF populares', 'Chat de IA', 'Temporizador con superposición', 'Recordatorio rápido',
      'Notas rápidas', 'Elementos fijados', 'Generador de contraseñas', 'Zonas horarias (60+ ciudades)',
      'Días hasta una fecha', 'Aritmética de fechas', 'Info del sistema (CPU, RAM, disco)', 'Análisis del disco',
      'Programas de inicio', 'Servicios de Windows', 'Variables de entorno', 'Escáner de puertos',
      'Gestor de procesos', 'Limpieza de temporales', 'Volumen', 'Brillo del monitor', 'IP y geolocalización',
      'Ping TCP', 'Consulta DNS (A, MX, NS, TXT)', 'Adaptadores y conexiones de red', 'Prueba de velocidad',
      'Cliente HTTP (GET/POST/PUT/DELETE)', ...G, 'Tiempo', 'Mostrar/ocultar Tulvo', 'Ajustes', 'Buscar',
      'Cerrar / atrás', 'Abrir / copiar / actuar', 'Moverse por los resultados',
    ],
    translateTo: 'Traducir al {x}',
    languages: [
      'inglés', 'ruso', 'español', 'francés', 'alemán', 'japonés', 'chino', 'coreano', 'italiano', 'portugués',
      'turco', 'árabe', 'ucraniano', 'polaco', 'neerlandés', 'sueco', 'hindi', 'tailandés', 'vietnamita', 'georgiano',
    ],
  },
  fr: {
    texts: [
      'Recherche approximative d’apps, fichiers, réglages', 'Ouvrir les paramètres', 'Historique du presse-papiers',
      'Cette page', 'Expressions mathématiques', 'Conversion de devises', 'Conversion d’unités',
      'Sélecteur de couleur & infos', 'Générateur de palettes', 'Changement de base (hex/bin/oct/dec)',
      'Changement de casse', 'Compteur de mots / caractères / lignes', 'Générateur d’empreintes',
      'Générateur d’UUID v4', 'Base64 encoder/décoder', 'URL encoder/décoder', 'Testeur de regex', 'Emoji (800+)',
      'Chercher des GIF (Tenor)', 'GIF tendance', 'Chat IA', 'Minuteur avec incrustation', 'Rappel rapide',
      'Notes rapides', 'Éléments épinglés', 'Générateur de mots de passe', 'Fuseaux horaires (60+ villes)',
      'Jours jusqu’à une date', 'Calcul de dates', 'Infos système (CPU, RAM, disque)', 'Analyse de l’espace disque',
      'Programmes au démarrage', 'Services Windows', 'Variables d’environnement', 'Scanner de ports',
      'Gestionnaire de processus', 'Nettoyage des fichiers temporaires', 'Volume', 'Luminosité de l’écran',
      'IP & géolocalisation', 'Ping TCP', 'Requête DNS (A, MX, NS, TXT)', 'Cartes et connexions réseau',
      'Test de débit', 'Client HTTP (GET/POST/PUT/DELETE)', ...G, 'Météo', 'Afficher/masquer Tulvo', 'Paramètres',
      'Recherche', 'Fermer / retour', 'Lancer / copier / agir', 'Parcourir les résultats',
    ],
    translateTo: 'Traduire en {x}',
    languages: [
      'anglais', 'russe', 'espagnol', 'français', 'allemand', 'japonais', 'chinois', 'coréen', 'italien', 'portugais',
      'turc', 'arabe', 'ukrainien', 'polonais', 'néerlandais', 'suédois', 'hindi', 'thaï', 'vietnamien', 'géorgien',
    ],
  },
  it: {
    texts: [
      'Ricerca approssimata di app, file, impostazioni', 'Apri impostazioni', 'Cronologia appunti', 'Questa pagina',
      'Espressioni matematiche', 'Conversione valute', 'Conversione unità', 'Selettore colore e info',
      'Generatore di palette', 'Cambio base (hex/bin/oct/dec)', 'Maiuscole e minuscole',
      'Conta parole / caratteri / righe', 'Generatore di hash', 'Generatore UUID v4', 'Base64 codifica/decodifica',
      'URL codifica/decodifica', 'Tester regex', 'Emoji (800+)', 'Cerca GIF (Tenor)', 'GIF di tendenza', 'Chat IA',
      'Timer con overlay', 'Promemoria rapido', 'Note rapide', 'Elementi fissati', 'Generatore di password',
      'Fusi orari (60+ città)', 'Giorni a una data', 'Calcolo di date', 'Info di sistema (CPU, RAM, disco)',
      'Analisi dello spazio su disco', 'Programmi all’avvio', 'Servizi di Windows', 'Variabili d’ambiente',
      'Scanner di porte', 'Gestione processi', 'Pulizia file temporanei', 'Volume', 'Luminosità del monitor',
      'IP e geolocalizzazione', 'Ping TCP', 'Ricerca DNS (A, MX, NS, TXT)', 'Schede e connessioni di rete',
      'Test di velocità', 'Client HTTP (GET/POST/PUT/DELETE)', ...G, 'Meteo', 'Mostra/nascondi Tulvo', 'Impostazioni',
      'Cerca', 'Chiudi / indietro', 'Avvia / copia / esegui', 'Scorri i risultati',
    ],
    translateTo: 'Traduci in {x}',
    languages: [
      'inglese', 'russo', 'spagnolo', 'francese', 'tedesco', 'giapponese', 'cinese', 'coreano', 'italiano',
      'portoghese', 'turco', 'arabo', 'ucraino', 'polacco', 'olandese', 'svedese', 'hindi', 'thailandese',
      'vietnamita', 'georgiano',
    ],
  },
  ja: {
    texts: [
      'アプリ・ファイル・設定をあいまい検索', '設定を開く', 'クリップボード履歴', 'このページ', '数式', '通貨換算',
      '単位換算', 'カラーピッカーと色情報', 'カラーパレット生成', '基数変換 (hex/bin/oct/dec)', '大文字・小文字変換',
      '単語 / 文字 / 行カウント', 'ハッシュ生成', 'UUID v4 生成', 'Base64 エンコード/デコード', 'URL エンコード/デコード',
      '正規表現テスター', '絵文字 (800+)', 'GIF 検索 (Tenor)', '人気の GIF', 'AI チャット', 'オーバーレイ付きタイマー',
      'クイックリマインダー', 'クイックメモ', '固定したクリップボード項目', 'パスワード生成', 'タイムゾーン (60+ 都市)',
      '指定日までの日数', '日付の計算', 'システム情報 (CPU、RAM、ディスク)', 'ディスク容量の分析', 'スタートアップ管理',
      'Windows サービス', '環境変数', 'ポートスキャナー', 'プロセス管理', '一時ファイルの削除', '音量', 'モニターの明るさ',
      'IP と位置情報', 'TCP ping', 'DNS 検索 (A、MX、NS、TXT)', 'ネットワークアダプターと接続', 'インターネット速度テスト',
      'HTTP クライアント (GET/POST/PUT/DELETE)', ...G, '天気', 'Tulvo の表示/非表示', '設定', '検索', '閉じる / 戻る',
      '起動 / コピー / 実行', '結果を移動',
    ],
    translateTo: '{x}に翻訳',
    languages: [
      '英語', 'ロシア語', 'スペイン語', 'フランス語', 'ドイツ語', '日本語', '中国語', '韓国語', 'イタリア語', 'ポルトガル語',
      'トルコ語', 'アラビア語', 'ウクライナ語', 'ポーランド語', 'オランダ語', 'スウェーデン語', 'ヒンディー語', 'タイ語',
      'ベトナム語', 'ジョージア語',
    ],
  },
  zh: {
    texts: [
      '模糊搜索应用、文件、设置', '打开设置', '剪贴板历史', '本页', '数学表达式', '货币换算', '单位换算', '取色与颜色信息',
      '调色板生成', '进制转换 (hex/bin/oct/dec)', '大小写转换', '单词 / 字符 / 行计数', '哈希生成', 'UUID v4 生成',
      'Base64 编码/解码', 'URL 编码/解码', '正则表达式测试', '表情 (800+)', '搜索 GIF (Tenor)', '热门 GIF', 'AI 聊天',
      '带浮层的计时器', '快速提醒', '快速笔记', '已固定的剪贴板条目', '密码生成', '时区查询 (60+ 城市)', '距离某日的天数',
      '日期计算', '系统信息 (CPU、内存、磁盘)', '磁盘空间分析', '启动项管理', 'Windows 服务', '环境变量', '端口扫描',
      '进程管理', '临时文件清理', '音量控制', '显示器亮度', 'IP 与地理位置', 'TCP ping', 'DNS 查询 (A、MX、NS、TXT)',
      '网络适配器与连接', '网速测试', 'HTTP 客户端 (GET/POST/PUT/DELETE)', ...G, '天气', '显示/隐藏 Tulvo', '设置', '搜索',
      '关闭 / 返回', '启动 / 复制 / 执行', '在结果间移动',
    ],
    translateTo: '翻译成{x}',
    languages: [
      '英语', '俄语', '西班牙语', '法语', '德语', '日语', '中文', '韩语', '意大利语', '葡萄牙语', '土耳其语', '阿拉伯语',
      '乌克兰语', '波兰语', '荷兰语', '瑞典语', '印地语', '泰语', '越南语', '格鲁吉亚语',
    ],
  },
};

/** A help row's description in `lang`; English for texts or languages without a table. */
export function helpText(desc: string, lang: string): string {
  const table = HELP_TABLES[lang];
  if (!table) return desc;
  const at = (HELP_TEXTS as readonly string[]).indexOf(desc);
  if (at >= 0) return table.texts[at] ?? desc;
  const to = /^Translate to (.+)$/.exec(desc);
  const li = to ? (HELP_LANGUAGES as readonly string[]).indexOf(to[1]) : -1;
  if (li >= 0) return table.translateTo.replace('{x}', table.languages[li]);
  return desc;
}
