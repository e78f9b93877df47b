// Importing this registers the other languages and makes every text read
// inside a reactive computation run again after a language change.
import { onTextsChanged, registerTexts, setReadTracker } from './i18n';
import { tables } from './tables';

let changes = $state(0);

setReadTracker(() => {
  void changes;
});
onTextsChanged(() => {
  changes += 1;
});
registerTexts(tables);
