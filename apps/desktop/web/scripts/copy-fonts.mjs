// Puts the three fonts and their licences into static/fonts under the names
// the global style sheet uses. Each family ships one file: the Latin subset;
// the Noto fallbacks of the style sheet carry every other script.
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const modules = join(root, 'node_modules');
const fonts = join(root, 'static', 'fonts');

const files = [
  ['@fontsource-variable/geist/files/geist-latin-wght-normal.woff2', 'Geist-Variable.woff2'],
  ['@fontsource-variable/geist/LICENSE', 'Geist-OFL.txt'],
  ['@fontsource-variable/geist-mono/files/geist-mono-latin-wght-normal.woff2', 'GeistMono-Variable.woff2'],
  ['@fontsource-variable/geist-mono/LICENSE', 'GeistMono-OFL.txt'],
  ['@fontsource/bricolage-grotesque/files/bricolage-grotesque-latin-800-normal.woff2', 'BricolageGrotesque-800.woff2'],
  ['@fontsource/bricolage-grotesque/LICENSE', 'BricolageGrotesque-OFL.txt']
];

mkdirSync(fonts, { recursive: true });
for (const [from, to] of files) copyFileSync(join(modules, from), join(fonts, to));
