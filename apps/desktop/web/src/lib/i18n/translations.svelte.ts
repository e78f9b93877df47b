// Importing this gives the page the other languages' tables, the current
// one as soon as it loads (the root layout waits for it before the page
// draws) and any other when it is switched to, and makes every text read
// inside a reactive computation run again after a language change.
import { onTextsChanged, setReadTracker, setTextLoader } from './i18n';
import { tableLoaders } from './tables';

let changes = $state(0);

setReadTracker(() => {
  void changes;
});
onTextsChanged(() => {
  changes += 1;
});
// A page whose language's table cannot be had shows English.
export const textsReady: Promise<void> = setTextLoader(async (code) => tableLoaders[code]?.());
