// The texts of the 19 languages after English, by code, each fetched when
// a page first needs it. Each table holds a text for every English key
// with the same placeholders; languages with more plural categories add
// them to the plural keys.
import type { TextTable } from './i18n';

export const tableLoaders: Readonly<Record<string, () => Promise<TextTable>>> = {
  tr: () => import('./tables/tr').then((m) => m.tr),
  es: () => import('./tables/es').then((m) => m.es),
  'pt-BR': () => import('./tables/pt-BR').then((m) => m.ptBR),
  fr: () => import('./tables/fr').then((m) => m.fr),
  de: () => import('./tables/de').then((m) => m.de),
  it: () => import('./tables/it').then((m) => m.it),
  nl: () => import('./tables/nl').then((m) => m.nl),
  pl: () => import('./tables/pl').then((m) => m.pl),
  ru: () => import('./tables/ru').then((m) => m.ru),
  uk: () => import('./tables/uk').then((m) => m.uk),
  ar: () => import('./tables/ar').then((m) => m.ar),
  hi: () => import('./tables/hi').then((m) => m.hi),
  id: () => import('./tables/id').then((m) => m.id),
  vi: () => import('./tables/vi').then((m) => m.vi),
  th: () => import('./tables/th').then((m) => m.th),
  ja: () => import('./tables/ja').then((m) => m.ja),
  ko: () => import('./tables/ko').then((m) => m.ko),
  'zh-CN': () => import('./tables/zh-CN').then((m) => m.zhCN),
  'zh-TW': () => import('./tables/zh-TW').then((m) => m.zhTW)
};
