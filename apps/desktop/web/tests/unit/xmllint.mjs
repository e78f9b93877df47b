// xmllint over drawings held as strings, for the unit tests: each drawing
// goes to its own file in a fresh folder, and every call runs xmllint once.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** Writes the named drawings out; `remove` deletes them again. */
export function drawingFiles(drawings) {
  const dir = mkdtempSync(join(tmpdir(), 'tamboa-drawings-'));
  const files = drawings.map(([name, svg]) => {
    const file = join(dir, `${name}.svg`);
    writeFileSync(file, svg);
    return file;
  });
  return { files, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** xmllint's complaints about the files; empty when all are well-formed. */
export function wellFormed(files) {
  try {
    execFileSync('xmllint', ['--noout', ...files], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    return '';
  } catch (error) {
    return String(error.stderr || error.message);
  }
}

/** The value of an XPath expression in each file, in file order. */
export function xpath(files, expression) {
  return execFileSync('xmllint', ['--xpath', expression, ...files], { encoding: 'utf8' }).trim().split('\n');
}
