// The settings sections, the alert and general defaults, how a stored
// section is completed, and whether a sound may play now.
import { bag, type Bag } from '../bag';
import { matchLanguage } from '../i18n/i18n';

export const SETTINGS_SECTIONS = [
  'General',
  'Your pet',
  'Wardrobe',
  'Agents',
  'Approvals',
  'Dorvel',
  'Sounds & alerts',
  'Feed link'
] as const;
export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

/** Percent of a usage limit. */
export const USAGE_WARN_LEVELS = [50, 75, 80, 90, 95] as const;

export interface UsageWarn {
  on: boolean;
  at: number[];
}

export interface Alerts {
  soundPack: 'soft' | 'minimal';
  needsSound: 'soft-knock' | 'off';
  needsNotify: boolean;
  volume: number;
  quietOn: boolean;
  quietStart: string;
  quietEnd: string;
  muteShare: boolean;
  usageWarn: UsageWarn;
  startSound: boolean;
}

export interface General {
  startWithWindows: boolean;
  openAfterUpdate: boolean;
  language: string;
  crashReports: boolean;
  checkUpdates: boolean;
}

export function defaultAlerts(): Alerts {
  return {
    soundPack: 'soft',
    needsSound: 'soft-knock',
    needsNotify: false,
    volume: 60,
    quietOn: false,
    quietStart: '23:00',
    quietEnd: '08:00',
    muteShare: true,
    usageWarn: { on: true, at: [75, 90] },
    startSound: false
  };
}

export function defaultGeneral(): General {
  return { startWithWindows: false, openAfterUpdate: true, language: 'system', crashReports: true, checkUpdates: true };
}

const levels: ReadonlySet<number> = new Set(USAGE_WARN_LEVELS);

export function normalizeUsageWarn(value: unknown): UsageWarn {
  const v = bag(value);
  const at = Array.isArray(v.at)
    ? [...new Set(v.at.map((x) => Number(x)).filter((x) => levels.has(x)))].sort((a, b) => a - b)
    : defaultAlerts().usageWarn.at;
  return { on: v.on !== false, at };
}

/** A stored `alerts` section over the defaults, every value made valid. */
export function completeAlerts(stored: unknown): Alerts {
  const merged = { ...defaultAlerts(), ...bag(stored) } as Bag;
  const volume = Number(merged.volume);
  return {
    ...(merged as unknown as Alerts),
    needsSound: merged.needsSound === 'off' ? 'off' : 'soft-knock',
    soundPack: merged.soundPack === 'minimal' ? 'minimal' : 'soft',
    usageWarn: normalizeUsageWarn(merged.usageWarn),
    startSound: merged.startSound === true,
    volume: Number.isNaN(volume) ? 0 : Math.min(100, Math.max(0, volume))
  };
}

/** A stored `general` section over the defaults. */
export function completeGeneral(stored: unknown): General {
  const merged = { ...defaultGeneral(), ...bag(stored) } as Bag;
  return {
    ...(merged as unknown as General),
    language: matchLanguage(typeof merged.language === 'string' ? merged.language : undefined) ?? 'system',
    checkUpdates: merged.checkUpdates !== false
  };
}

const DEFAULT_QUIET_START = 23 * 60;
const DEFAULT_QUIET_END = 8 * 60;

/** H:MM or HH:MM as minutes of the day, or the fallback. */
function minuteOf(value: unknown, fallback: number): number {
  const m = typeof value === 'string' ? /^(\d{1,2}):(\d{2})$/.exec(value.trim()) : null;
  if (!m) return fallback;
  const hours = Number(m[1]);
  const minutes = Number(m[2]);
  return hours <= 23 && minutes <= 59 ? hours * 60 + minutes : fallback;
}

/** True when no sound may play: muted, in quiet hours, or sharing the screen. */
export function isSilentNow(alerts: Partial<Alerts>, minuteOfDay: number, sharing: boolean): boolean {
  if (Number(alerts.volume) <= 0) return true;
  if (alerts.quietOn) {
    const start = minuteOf(alerts.quietStart, DEFAULT_QUIET_START);
    const end = minuteOf(alerts.quietEnd, DEFAULT_QUIET_END);
    const inside =
      start === end ? false : start < end ? minuteOfDay >= start && minuteOfDay < end : minuteOfDay >= start || minuteOfDay < end;
    if (inside) return true;
  }
  return !!alerts.muteShare && sharing;
}
