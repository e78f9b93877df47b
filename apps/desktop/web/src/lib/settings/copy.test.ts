// The page's copy of the settings: what a settings_view reply makes of it,
// and the exact arguments a save sends.
import { describe, expect, it } from 'vitest';
import { applyStyleView, applyView, saveArgs, setDeskStart, startCopy, toggleLevel } from './copy';

const START_ARGS = {
  whenClosed: 'prompt',
  autoRun: [],
  style: 'attached',
  mode: 'smart',
  safety: [true, true, true, false, false],
  agentModes: ['Use default', 'Use default', 'Use default', 'Use default', 'Use default'],
  agentModeMap: {
    claude: 'Use default',
    codex: 'Use default',
    cursor: 'Use default',
    gemini: 'Use default',
    copilot: 'Use default',
    grok: 'Use default',
    windsurf: 'Use default',
    antigravity: 'Use default',
    cline: 'Use default',
    kilo: 'Use default',
    opencode: 'Use default'
  },
  finish: [true, true, true, true],
  marks: 'pets',
  displayMode: 'primary',
  displayId: '',
  dorvel: {
    floatGap: 'medium',
    floatDrag: true,
    floatX: null,
    attachedWidth: 'compact',
    attachedHover: false,
    deskSize: 'medium',
    deskHome: 'right',
    deskSide: 'right',
    deskBubbles: true,
    deskLights: true,
    hideFullscreen: false,
    agentLights: true,
    petLook: 'pet',
    deskSpots: {}
  },
  alerts: {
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
  },
  general: { startWithWindows: false, openAfterUpdate: true, language: 'system', crashReports: true, checkUpdates: true }
};

describe('the start copy and the save arguments', () => {
  it('an empty view gives the start values, and a save sends every key of them', () => {
    const copy = startCopy();
    applyView(copy, {});
    expect(saveArgs(copy)).toEqual(START_ARGS);
  });

  it('a save is detached from the copy it was made from', () => {
    const copy = startCopy();
    const args = saveArgs(copy);
    copy.dorvel.deskSize = 'large';
    copy.safety[4] = true;
    expect((args.dorvel as { deskSize: string }).deskSize).toBe('medium');
    expect((args.safety as boolean[])[4]).toBe(false);
  });
});

describe('applying a settings_view reply', () => {
  it('five stored agentModes override the map for the first five agents; words outside the four are ignored', () => {
    const copy = startCopy();
    applyView(copy, {
      agentModeMap: { claude: 'Smart', grok: 'Full auto', cline: 'sometimes', codex: 'Ask every time' },
      agentModes: ['Full auto', 'Use default', 'bogus', 'Smart', 'Ask every time']
    });
    const args = saveArgs(copy);
    expect(args.agentModes).toEqual(['Full auto', 'Use default', 'Use default', 'Smart', 'Ask every time']);
    expect(args.agentModeMap).toMatchObject({ claude: 'Full auto', codex: 'Use default', grok: 'Full auto', cline: 'Use default' });
  });

  it.each([
    ['a list of four', { agentModes: ['Smart', 'Smart', 'Smart', 'Smart'] }, 'Use default'],
    ['a list of six', { agentModes: ['Smart', 'Smart', 'Smart', 'Smart', 'Smart', 'Smart'] }, 'Use default']
  ])('agentModes of %s is not taken', (_name, reply, claude) => {
    const copy = startCopy();
    applyView(copy, reply);
    expect(copy.agentModeMap.claude).toBe(claude);
  });

  it('a warning list of 95, 60 and 75 twice keeps 75 and 95 in order', () => {
    const copy = startCopy();
    applyView(copy, { alerts: { usageWarn: { on: true, at: [95, 60, 75, 75] } } });
    expect(copy.alerts.usageWarn).toEqual({ on: true, at: [75, 95] });
  });

  it.each([
    ['style', { style: 'desk' }, (c: ReturnType<typeof startCopy>) => c.style, 'desk'],
    ['unknown style', { style: 'sideways' }, (c: ReturnType<typeof startCopy>) => c.style, 'attached'],
    ['mode full', { mode: 'full' }, (c: ReturnType<typeof startCopy>) => c.mode, 'full'],
    ['unknown mode', { mode: 'yolo' }, (c: ReturnType<typeof startCopy>) => c.mode, 'smart'],
    ['display agent', { displayMode: 'agent' }, (c: ReturnType<typeof startCopy>) => c.displayMode, 'agent'],
    ['unknown display', { displayMode: 'left' }, (c: ReturnType<typeof startCopy>) => c.displayMode, 'primary'],
    ['marks logos', { marks: 'logos' }, (c: ReturnType<typeof startCopy>) => c.marks, 'logos'],
    ['safety of 4', { safety: [false, false, false, false] }, (c: ReturnType<typeof startCopy>) => c.safety, [true, true, true, false, false]],
    ['finish of 4', { finish: [false, true, false, true] }, (c: ReturnType<typeof startCopy>) => c.finish, [false, true, false, true]],
    ['whenClosed allow', { whenClosed: 'allow' }, (c: ReturnType<typeof startCopy>) => c.whenClosed, 'prompt'],
    ['volume too loud', { alerts: { volume: 250 } }, (c: ReturnType<typeof startCopy>) => c.alerts.volume, 100],
    ['volume not a number', { alerts: { volume: 'loud' } }, (c: ReturnType<typeof startCopy>) => c.alerts.volume, 0],
    ['language de-AT', { general: { language: 'de-AT' } }, (c: ReturnType<typeof startCopy>) => c.general.language, 'de'],
    ['language unknown', { general: { language: 'xx' } }, (c: ReturnType<typeof startCopy>) => c.general.language, 'system'],
    ['no checkUpdates', { general: { checkUpdates: false } }, (c: ReturnType<typeof startCopy>) => c.general.checkUpdates, false],
    ['a view without checkUpdates', { general: {} }, (c: ReturnType<typeof startCopy>) => c.general.checkUpdates, true]
  ])('%s', (_name, reply, read, expected) => {
    const copy = startCopy();
    applyView(copy, reply);
    expect(read(copy)).toEqual(expected);
  });

  it('a dorvel-style re-read takes only the style, the Dorvel prefs and the display mode', () => {
    const copy = startCopy();
    applyView(copy, { mode: 'ask', autoRun: ['codex'] });
    applyStyleView(copy, { style: 'floating', dorvel: { floatGap: 'far' }, displayMode: 'every', mode: 'full', autoRun: [] });
    expect([copy.style, copy.dorvel.floatGap, copy.displayMode, copy.mode, copy.autoRun]).toEqual(['floating', 'far', 'every', 'ask', ['codex']]);
  });
});

describe('controls over the copy', () => {
  it('bottom left moves both sides; where I leave it keeps the side', () => {
    const copy = startCopy();
    setDeskStart(copy.dorvel, 'bl');
    expect([copy.dorvel.deskHome, copy.dorvel.deskSide]).toEqual(['left', 'left']);
    setDeskStart(copy.dorvel, 'stay');
    expect([copy.dorvel.deskHome, copy.dorvel.deskSide]).toEqual(['stay', 'left']);
  });

  it('a warning level is added in order and removed again', () => {
    expect(toggleLevel([75, 95], 50)).toEqual([50, 75, 95]);
    expect(toggleLevel([50, 75, 95], 75)).toEqual([50, 95]);
  });
});
