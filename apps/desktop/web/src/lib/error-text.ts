// The pages' second filter for error texts: anything that names an agent's
// configuration files, hook internals or a local path shows the generic
// text instead.
import { text } from './i18n/i18n';

const REVEALING = ['settings.json', 'hooks.json', 'pretooluse', 'permissionrequest', 'tamboa-hook', 'tam-boa.js', '~/', '.ps1'];
const DRIVE_PATH = /[A-Za-z]:\\/;

export function cleanErrorText(error: unknown): string {
  let said: string;
  try {
    said = error instanceof Error ? String(error.message) : String(error);
  } catch {
    // A value that cannot even be written as text tells the user nothing.
    return text('err.generic');
  }
  const lower = said.toLowerCase();
  if (REVEALING.some((p) => lower.includes(p)) || DRIVE_PATH.test(said)) return text('err.generic');
  return said;
}
