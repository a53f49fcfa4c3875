// Records exchanged with the back end, with the JSON keys it reads and writes.

export interface Item {
  name: string;
  desc: string;
  path: string;
  icon: string;
  category: string;
  extra?: string;
  iconData?: string;
}

export interface QuickAction {
  name: string;
  icon: string;
  category: string;
  path: string;
  iconData: string;
}

export interface Settings {
  version: number;
  hotkey: string;
  maxClipHistory: number;
  startOnLogin: boolean;
  clipboardWatch: boolean;
  indexDrives: string[] | null;
  indexHidden: boolean;
  language: string;
  aiProvider: string;
  aiKey?: string;
  accentColor: string;
  opacity: number;
  brightness: number;
  darkMode: boolean;
  quickActions: QuickAction[] | null;
  searchHistory: string[] | null;
  onboardingDone: boolean;
  searchBlacklist: string[] | null;
  appUsage: Record<string, number> | null;
  fontSize: string;
  fontWeight: string;
  themeMode: string;
  tabOrder: string[] | null;
  hiddenTabs: string[] | null;
  [extra: string]: unknown;
}

export interface ClipboardEntry {
  id: string;
  type: string;
  category: string;
  content: string;
  preview: string;
  ocrText?: string;
  metadata?: string;
  fileSize?: number;
  timestamp: number;
}

export interface Note {
  id: string;
  content: string;
  createdAt: number;
  updatedAt: number;
  pinned: boolean;
}

export interface TimerRow {
  id: string;
  label: string;
  duration: number;
  remaining: number;
  done: boolean;
}

export interface Reminder {
  id: string;
  label: string;
  fireAt: number;
  fired: boolean;
}

export interface VaultEntry {
  id: string;
  title: string;
  username: string;
  password: string;
  url: string;
  notes: string;
  created: number;
  updated: number;
}

export interface EmojiEntry {
  emoji: string;
  name: string;
  keywords?: string[] | string;
}

export interface UnicodeEntry {
  char: string;
  name: string;
  keywords?: string[] | string;
}

/** The account as the page sees it: the tokens stay in the back end (always empty here). */
export interface AuthState {
  accessToken: string;
  refreshToken: string;
  email: string;
  loggedIn: boolean;
}

export interface AIProvider {
  id: string;
  name: string;
}

/** The update check: an available release, or up to date (currentVersion absent when the
 * release record was incomplete). */
export interface UpdateCheck {
  upToDate: boolean;
  version?: string;
  notes?: string;
  downloadUrl?: string;
  sha256?: string;
  currentVersion?: string;
}

export interface PluginTab {
  id: string;
  name: string;
  icon: string;
}

export interface MonitorInfo {
  name: string;
  brightness: number;
  min: number;
  max: number;
  index: number;
}

export interface SpeedTestResult {
  download: number;
  upload: number;
  ping: number;
  status: string;
  error?: string;
}

// Records the page passes through without reading their fields here; their areas own the keys.
type Loose = { [key: string]: unknown };
export type SearchEngine = Loose;
export type ColorInfo = Loose;
export type NetworkInfo = Loose;
export type SysInfoResult = Loose;
export type ProcessInfo = Loose;
export type WindowInfo = Loose;
export type PluginManifest = Loose;
export type JSPluginManifest = Loose;
