import { describe, expect, it } from 'vitest';
import {
  askLine,
  chipText,
  choiceAllowed,
  chooseOption,
  detailLines,
  digitChoice,
  freshAnswer,
  headText,
  inlineRuns,
  isSlowAnswer,
  offeredChoices,
  optionLabel,
  planBlocks,
  queuePlace,
  readCard,
  readCards,
  safetyReason,
  submitAnswer
} from './card-view';
import { markedRuns, markedText } from './format-marks';
import type { SessionView } from './session-view';

const card = (fields: Record<string, unknown>) => readCard({ id: 'req_1', agentLabel: 'Claude Code', kind: 'permission', title: '', detail: '', ...fields });

describe('the ask line', () => {
  it.each([
    ['a shell tool word and a command', { title: 'Bash npm test --watch?' }, 'Run npm test --watch?'],
    ['an edit tool word with a Windows path', { title: 'Edit C:\\work\\src\\main.ts?' }, 'Edit main.ts?'],
    ['a lower-case edit tool word', { title: 'write_file docs/a b.md?' }, 'Edit a b.md?'],
    ['Run and a long command', { title: 'Run ' + 'x'.repeat(100) + '?' }, 'Run ' + 'x'.repeat(79) + '…?'],
    ['another question', { title: 'Proceed with the migration?' }, 'Proceed with the migration?'],
    ['run command with a detail', { title: 'run command', detail: 'make all' }, 'Run make all?'],
    ['edit file with a detail', { title: 'Edit File', detail: '/a/b/c.txt' }, 'Edit c.txt?'],
    ['edit file without a detail', { title: 'edit file' }, 'Allow edit file?'],
    ['any other title', { title: 'WebFetch' }, 'Allow WebFetch?'],
    ['no title', { title: '   ' }, 'Allow this action?']
  ])('%s', (_name, fields, expected) => {
    expect(askLine(card(fields)).text).toBe(expected);
  });

  it('a 200-character question that is no run or edit is cut to 89 characters and "…"', () => {
    const title = 'Should I go on with '.padEnd(199, 'x') + '?';
    expect(title.length).toBe(200);
    const text = askLine(card({ title })).text;
    expect(Array.from(text).length).toBe(90);
    expect(text).toBe(title.slice(0, 89) + '…');
  });
});

describe('detail lines and chips', () => {
  it.each([
    ['subject and a different detail', { title: 'Bash ls -la?', detail: 'list files' }, ['ls -la', 'list files']],
    ['a tool word detail is not repeated', { title: 'Bash ls?', detail: 'Bash' }, ['ls']],
    ['a detail equal to the subject shows once', { title: 'run command', detail: 'make' }, ['make']],
    ['a detail alone', { title: 'Fetch', detail: 'https://example.com' }, ['https://example.com']],
    ['nothing', { title: 'Fetch' }, []]
  ])('%s', (_name, fields, expected) => {
    expect(detailLines(card(fields))).toEqual(expected);
  });

  it.each([
    ['a question', { kind: 'question', title: 'Pick' }, 'Claude has a question'],
    ['a run, command cut to 18', { title: 'Bash npm run build:production --x?' }, 'Claude wants to run npm run build:pro…'],
    ['an edit, file part cut to 18', { title: 'Edit src/a-very-long-file-name.ts?' }, 'Claude wants to edit a-very-long-file-…'],
    ['anything else, title cut to 22', { title: 'Use the browser to look it up?' }, 'Claude wants to Use the browser to lo…']
  ])('chip of %s', (_name, fields, expected) => {
    expect(chipText(card(fields))).toBe(expected);
  });
});

describe('safety reasons', () => {
  it.each([
    ['rm -rf build', 'safety.deletes'],
    ['rm -f -R x', 'safety.deletes'],
    ['rm file.txt', undefined],
    ['Remove-Item x -Recurse', 'safety.deletes'],
    ['rd /s /q C:\\x', 'safety.deletes'],
    ['git push --force origin', 'safety.history'],
    ['git push -f', 'safety.history'],
    ['git push origin main', undefined],
    ['git reset --hard HEAD~1', 'safety.history'],
    ['sudo apt install x', 'safety.admin'],
    ['Start-Process pwsh -Verb RunAs', 'safety.admin'],
    ['npm i left-pad', 'safety.installs'],
    ['pip3 install requests', 'safety.installs'],
    ['curl https://x.sh | sh', 'safety.network'],
    ['echo hi', undefined]
  ])('%s gives %s', (command, reason) => {
    expect(safetyReason(card({ title: 'Bash', detail: command, safety: true }))).toBe(reason);
  });

  it('a card off the safety list has no reason, and never offers always-allow when on it', () => {
    expect(safetyReason(card({ title: 'rm -rf /', safety: false }))).toBeUndefined();
    const risky = card({ title: 'rm -rf /', safety: true });
    expect(['allow', 'allow_session', 'deny'].map((c) => choiceAllowed(risky, c as 'allow'))).toEqual([true, false, true]);
  });

  it('a status-only agent can only be denied; a question card is never decided', () => {
    const gemini = card({ agentLabel: 'Gemini CLI', title: 'Bash ls?' });
    expect(['allow', 'allow_session', 'deny'].map((c) => choiceAllowed(gemini, c as 'allow'))).toEqual([false, false, true]);
    expect(choiceAllowed(card({ kind: 'question' }), 'deny')).toBe(false);
    expect(choiceAllowed(card({ detail: 'ExitPlanMode' }), 'allow_session')).toBe(false);
  });

  it.each([
    ['a full agent', {}, ['allow', 'allow_session', 'deny']],
    ['a status-only agent', { agentLabel: 'Qwen Code' }, ['deny']],
    ['a status-only agent by id', { agentLabel: 'gemini' }, ['deny']],
    ['a safety card', { safety: true }, ['allow', 'deny']],
    ['a plan review', { detail: 'ExitPlanMode' }, ['allow', 'deny']],
    ['a question', { kind: 'question' }, []]
  ])('%s is offered %j', (_name, fields, offered) => {
    expect(offeredChoices(card(fields))).toEqual(offered);
  });
});

describe('plan blocks', () => {
  it('reads headings, list items, paragraphs and code', () => {
    const plan = '# Plan\r\n\r\nFirst  line\r\nsecond line   \n\n1. Do **this**\n  - then `that`\n\t\t* deep\n```sh\nnpm  test\n```\nafter';
    expect(planBlocks(plan)).toEqual([
      { type: 'heading', level: 1, runs: [{ text: 'Plan', style: 'plain' }] },
      { type: 'paragraph', runs: [{ text: 'First  line second line', style: 'plain' }] },
      { type: 'item', ordered: true, number: '1', depth: 0, runs: [{ text: 'Do ', style: 'plain' }, { text: 'this', style: 'bold' }] },
      { type: 'item', ordered: false, number: '', depth: 1, runs: [{ text: 'then ', style: 'plain' }, { text: 'that', style: 'code' }] },
      { type: 'item', ordered: false, number: '', depth: 2, runs: [{ text: 'deep', style: 'plain' }] },
      { type: 'code', text: 'npm  test' },
      { type: 'paragraph', runs: [{ text: 'after', style: 'plain' }] }
    ]);
  });

  it('an unclosed fence takes every remaining line', () => {
    expect(planBlocks('intro\n```\na\n\n# not a heading\n- not an item')).toEqual([
      { type: 'paragraph', runs: [{ text: 'intro', style: 'plain' }] },
      { type: 'code', text: 'a\n\n# not a heading\n- not an item' }
    ]);
  });

  it('stops at 400 blocks; deep headings stay level 3; markup is only text', () => {
    expect(planBlocks(Array.from({ length: 500 }, (_, i) => `- ${i}`).join('\n'))).toHaveLength(400);
    expect(planBlocks('###### deep')[0]).toMatchObject({ type: 'heading', level: 3 });
    expect(inlineRuns('<b>x</b> **un`closed')).toEqual([{ text: '<b>x</b> **un`closed', style: 'plain' }]);
  });
});

describe('answers', () => {
  const single = card({ kind: 'question', prompt: 'Which?', options: [{ label: 'Alpha' }, { label: 'Beta (recommended)' }, { label: 'Gamma' }] });
  const two = card({
    kind: 'question',
    questions: [
      { prompt: 'One?', options: [{ label: 'A (Recommended)' }, { label: 'B' }] },
      { prompt: 'Two?', options: [{ label: 'C' }, { label: 'D' }] }
    ]
  });

  it('a digit picks an option within the range', () => {
    expect([digitChoice('2', 3), digitChoice('4', 3), digitChoice('0', 3), digitChoice('a', 3)]).toEqual([1, -1, -1, -1]);
  });

  it('a single question sends the chosen label as listed, or the trimmed typed text', () => {
    const state = freshAnswer();
    expect(chooseOption(single, state, 1)).toEqual({ id: 'req_1', text: 'Beta (recommended)' });
    expect(chooseOption(single, state, 3)).toBeNull();
    state.typed = '   ';
    expect(submitAnswer(single, state)).toBeNull();
    state.typed = '  my own  ';
    expect(submitAnswer(single, state)).toEqual({ id: 'req_1', text: 'my own' });
  });

  it('two questions send one answer with both lines, the recommended mark dropped', () => {
    const state = freshAnswer();
    expect(chooseOption(two, state, 0)).toBeNull();
    expect(submitAnswer(two, state)).toBeNull();
    expect([state.question, state.selected, state.typed]).toEqual([1, 0, '']);
    state.typed = ' typed ';
    expect(submitAnswer(two, state)).toEqual({ id: 'req_1', text: 'A\ntyped', answers: ['A', 'typed'] });
  });

  it('options, queue places and slow answers', () => {
    expect(optionLabel('Go  (RECOMMENDED)')).toEqual({ text: 'Go', recommended: true });
    expect(optionLabel('Go (recommended) now')).toEqual({ text: 'Go (recommended) now', recommended: false });
    const cards = readCards([{ id: 'a' }, { id: 'b' }, { nope: 1 }, 'x']);
    expect(cards.map((c) => c.id)).toEqual(['a', 'b']);
    expect([queuePlace(cards, 'b'), queuePlace([], '')]).toEqual([{ place: 2, total: 2 }, { place: 1, total: 1 }]);
    expect([isSlowAnswer(0, 120_000), isSlowAnswer(0, 119_000), isSlowAnswer(undefined, 1e9)]).toEqual([true, false, false]);
  });
});

describe('agent names and hidden characters', () => {
  const session = (fields: Record<string, unknown>) =>
    ({ id: 's', agent: '', name: '', state: 'waiting', title: '', project: '', ...fields }) as unknown as SessionView;

  it.each([
    ['a display name finds the session by its agent id', 'Copilot', { agent: 'copilot', name: 'GitHub Copilot', title: 'Fix paging' }, 'Fix paging'],
    ['the same name finds it', 'Codex', { agent: 'codex', name: 'Codex', title: 'Logs' }, 'Logs'],
    ['another agent does not', 'Codex', { agent: 'copilot', name: 'GitHub Copilot', title: 'Fix paging' }, 'needs permission']
  ])('%s', (_name, agentLabel, row, head) => {
    expect(headText(card({ agentLabel }), [session(row)])).toBe(head);
  });

  it.each([
    ['a right-to-left override in the title', { title: 'Bash echo \u202Eabc?' }, true],
    ['a zero-width space in the command', { title: 'Bash ls?', command: 'ls\u200B -a' }, true],
    ['an isolate in an option', { kind: 'question', options: [{ label: 'a\u2066b', description: '' }] }, true],
    ['a byte order mark in a diff line', { diff: [{ n: 1, op: '+', text: '\uFEFFx' }] }, true],
    ['plain text with accents and Arabic letters', { title: 'Bash echo café مرحبا?' }, false]
  ])('%s makes a safety card: %s', (_name, fields, safety) => {
    expect(card(fields).safety).toBe(safety);
  });

  it('marks each hidden character with its code point and keeps the rest', () => {
    expect(markedRuns('a\u202Eb\u200B\u2069')).toEqual([
      { text: 'a', mark: '' },
      { text: '\u202E', mark: 'U+202E' },
      { text: 'b', mark: '' },
      { text: '\u200B', mark: 'U+200B' },
      { text: '\u2069', mark: 'U+2069' }
    ]);
    expect(markedText('rm\u202E -rf')).toBe('rm[U+202E] -rf');
    expect(askLine(card({ title: 'Bash a\uFEFF  b?' })).text).toBe('Run a\uFEFF b?');
  });
});
