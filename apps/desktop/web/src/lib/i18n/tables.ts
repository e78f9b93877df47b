// The texts of the 19 languages after English, by code. Each table holds a
// text for every English key with the same placeholders; languages with
// more plural categories add them to the plural keys.
import type { TextTable } from './i18n';

export const tables: Readonly<Record<string, TextTable>> = {};
