// The texts of the 19 languages after English, by code. Each table holds a
// text for every English key with the same placeholders; languages with
// more plural categories add them to the plural keys.
import type { TextTable } from './i18n';
import { tr } from './tables/tr';
import { es } from './tables/es';
import { ptBR } from './tables/pt-BR';
import { fr } from './tables/fr';
import { de } from './tables/de';
import { it } from './tables/it';
import { nl } from './tables/nl';
import { pl } from './tables/pl';
import { ru } from './tables/ru';
import { uk } from './tables/uk';
import { ar } from './tables/ar';
import { hi } from './tables/hi';
import { id } from './tables/id';
import { vi } from './tables/vi';
import { th } from './tables/th';
import { ja } from './tables/ja';
import { ko } from './tables/ko';
import { zhCN } from './tables/zh-CN';
import { zhTW } from './tables/zh-TW';

export const tables: Readonly<Record<string, TextTable>> = {
  tr,
  es,
  'pt-BR': ptBR,
  fr,
  de,
  it,
  nl,
  pl,
  ru,
  uk,
  ar,
  hi,
  id,
  vi,
  th,
  ja,
  ko,
  'zh-CN': zhCN,
  'zh-TW': zhTW
};
