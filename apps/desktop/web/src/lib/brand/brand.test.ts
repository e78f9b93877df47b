import { describe, expect, it } from 'vitest';
import { brandLogoMarkup, initialsMarkup, initialsOf } from './brand-logo';
import { LOGOS } from './logos';
import { AGENTS } from '../catalog/catalog';
import { cleanErrorText } from '../error-text';

describe('initials', () => {
  it.each([
    ['my-agent', 'MA'],
    ['kilo_code', 'KC'],
    ['aider', 'A'],
    ['one two three', 'OT'],
    ['--x__y  ', 'XY'],
    ['   ', '?'],
    ['-_-', '?'],
    ['élan vital', 'ÉV'],
    ['🐱-cat', '🐱C']
  ])('%j gives %s', (id, letters) => {
    expect(initialsOf(id)).toBe(letters);
  });

  it('sizes the letters by count and writes markup characters as text', () => {
    expect(initialsMarkup('my-agent')).toContain('font-size="9.5"');
    expect(initialsMarkup('aider')).toContain('font-size="12"');
    const odd = initialsMarkup('<script> &x');
    expect(odd).toContain('>&#60;&#38;</text>');
    expect(odd).not.toContain('<script');
  });
});

describe('brandLogoMarkup', () => {
  it('has a logo for every agent row and the four vendors', () => {
    expect(Object.keys(LOGOS)).toHaveLength(26);
    for (const agent of AGENTS) expect(LOGOS[agent.logo], agent.logo).toBeDefined();
    for (const vendor of ['anthropic-claude', 'google-gemini', 'openai', 'xai']) expect(LOGOS[vendor]).toBeDefined();
  });

  it('is empty for no id, the logo for a known one, initials otherwise', () => {
    expect(brandLogoMarkup('')).toBe('');
    expect(brandLogoMarkup(undefined)).toBe('');
    expect(brandLogoMarkup('codex')).toBe(LOGOS.codex);
    expect(brandLogoMarkup('claude')).toBe(initialsMarkup('claude'));
    expect(brandLogoMarkup('toString')).toBe(initialsMarkup('toString'));
  });
});

describe('cleanErrorText', () => {
  const generic = 'Something went wrong. Nothing else was changed.';
  it.each([
    [new Error('could not write C:\\Users\\me\\.claude\\settings.json'), generic],
    [new Error('could not read ~/.codex/hooks.json'), generic],
    ['the PermissionRequest hook did not answer', generic],
    ['tamboa-hook.exe is missing', generic],
    ['failed at d:\\tools', generic],
    ['Settings.JSON is locked', generic],
    ['pretooluse entry', generic],
    ['install.PS1 failed', generic],
    ['tam-boa.js was removed', generic],
    ['The bridge is not ready yet.', 'The bridge is not ready yet.'],
    ['D:/work only', 'D:/work only'],
    [404, '404'],
    [null, 'null'],
    [new Error(''), '']
  ])('%s', (error, shown) => {
    expect(cleanErrorText(error)).toBe(shown);
  });

  it('returns the generic text for a value that cannot be written out', () => {
    expect(cleanErrorText({ toString: () => { throw new Error('x'); } })).toBe(generic);
    expect(cleanErrorText(Symbol('s'))).toBe('Symbol(s)');
  });
});
