// The help page's command list: groups of [command, description].
import { KEY_BINDINGS } from './keys';

export interface HelpGroup {
  title: string;
  rows: [string, string][];
  /** Rows are key combinations shown as key caps, not commands to type. */
  keys?: boolean;
}

const TRANSLATIONS: [string, string][] = [
  ['en bonjour', 'English'], ['ru hello world', 'Russian'], ['es good morning', 'Spanish'],
  ['fr ich liebe dich', 'French'], ['de ciao mondo', 'German'], ['ja cat', 'Japanese'], ['zh beautiful', 'Chinese'],
  ['ko thank you', 'Korean'], ['it guten Tag', 'Italian'], ['pt where is the library', 'Portuguese'],
  ['tr good night', 'Turkish'], ['ar peace', 'Arabic'], ['uk sunflower', 'Ukrainian'], ['pl strawberry', 'Polish'],
  ['nl cheese', 'Dutch'], ['sv happy', 'Swedish'], ['hi water', 'Hindi'], ['th delicious', 'Thai'],
  ['vi rain', 'Vietnamese'], ['ka mountain', 'Georgian'],
];

export const HELP_GROUPS: HelpGroup[] = [
  {
    title: 'Search & Launch',
    rows: [
      ['anything', 'Fuzzy search apps, files, settings'], ['settings', 'Open settings'],
      ['clipboard / clip', 'Clipboard history'], ['help / ?', 'This page'],
    ],
  },
  {
    title: 'Calculator & Convert',
    rows: [
      ['2+2*3', 'Math expressions'], ['100 usd to eur', 'Currency conversion'], ['5 km to miles', 'Unit conversion'],
      ['#ff6b35', 'Color picker & info'], ['palette #ff5733', 'Color palette generator'],
      ['0xFF to dec', 'Base conversion (hex/bin/oct/dec)'],
    ],
  },
  {
    title: 'Text & Encoding',
    rows: [
      ['upper / lower / camel / snake', 'Case converter'], ['count some text', 'Word / char / line counter'],
      ['md5 / sha256 hello', 'Hash generator'], ['uuid', 'UUID v4 generator'],
      ['b64 hello / b64d aGVsbG8=', 'Base64 encode/decode'], ['urlencode / urldecode', 'URL encode/decode'],
      ['regex /\\d+/ text', 'Regex tester'],
    ],
  },
  {
    title: 'Language & Define',
    rows: [
      ...TRANSLATIONS.map(([c, l]): [string, string] => [c, 'Translate to ' + l]),
      [':fire / emoji fire', 'Emoji (800+)'], ['gif cats', 'Search GIFs (Tenor)'], ['gif', 'Trending GIFs'],
      ['ai what is rust', 'AI Chat'], ['ask explain TCP', 'AI Chat'],
    ],
  },
  {
    title: 'Productivity',
    rows: [
      ['timer 5m coffee', 'Timer with overlay'], ['remind 30m call John', 'Quick reminder'],
      ['note buy milk', 'Quick notes'], ['pins', 'Pinned clipboard items'], ['pass / pass 20', 'Password generator'],
    ],
  },
  {
    title: 'Time & Date',
    rows: [
      ['time tokyo / tz msk', 'Timezone lookup (60+ cities)'], ['days until dec 31', 'Days until date'],
      ['today + 30 days', 'Date arithmetic'],
    ],
  },
  {
    title: 'System',
    rows: [
      ['sys / cpu', 'System info (CPU, RAM, disk)'], ['disk / storage', 'Disk space analyzer'],
      ['startup / autorun', 'Startup manager'], ['service nginx', 'Windows services'],
      ['env / env PATH', 'Environment variables'], ['port 3000', 'Port scanner'], ['ps / kill', 'Process manager'],
      ['clean / temp', 'Temp file cleaner'], ['vol 50 / mute / unmute', 'Volume control'],
      ['brightness', 'Monitor brightness'],
    ],
  },
  {
    title: 'Network',
    rows: [
      ['ip / network', 'IP & geolocation'], ['ping google.com', 'TCP ping'],
      ['dns google.com', 'DNS lookup (A, MX, NS, TXT)'], ['netstat / adapters', 'Network adapters & connections'],
      ['speedtest', 'Internet speed test'], ['GET https://api.github.com', 'HTTP client (GET/POST/PUT/DELETE)'],
    ],
  },
  {
    title: 'Web Search',
    rows: [
      ['g query', 'Google'], ['yt query', 'YouTube'], ['gh query', 'GitHub'], ['w query', 'Wikipedia'],
      ['r query', 'Reddit'], ['wr Seoul', 'Weather'],
    ],
  },
  {
    title: 'Shortcuts',
    keys: true,
    // The key map's own table: what the help shows is what the keys do.
    rows: KEY_BINDINGS.map((b): [string, string] => [b.keys, b.help]),
  },
];
