// The agents the pages present: names, logos, surfaces, support levels and
// the plain explanations of what works with each one.
import { liveTexts, text } from '../i18n/i18n';

export type SupportLevel = 'full' | 'approve' | 'status';

export interface AgentRow {
  readonly id: string;
  readonly name: string;
  readonly logo: string;
  readonly surface: string;
  readonly support: SupportLevel;
}

function row(id: string, name: string, logo: string, surface: string, support: SupportLevel): AgentRow {
  return Object.freeze({ id, name, logo, surface, support });
}

export const AGENTS: readonly AgentRow[] = [
  row('claude', 'Claude Code', 'claude-code', 'surface.terminalVscode', 'full'),
  row('codex', 'Codex', 'codex', 'surface.terminalVscode', 'full'),
  row('cursor', 'Cursor', 'cursor', 'surface.editorAgentTerminal', 'approve'),
  row('windsurf', 'Windsurf', 'windsurf', 'surface.editor', 'status'),
  row('copilot', 'GitHub Copilot', 'github-copilot', 'surface.vscodeAgent', 'approve'),
  row('gemini', 'Gemini CLI', 'gemini-cli', 'surface.terminal', 'status'),
  row('grok', 'Grok CLI', 'grok-cli', 'surface.terminal', 'approve'),
  row('antigravity', 'Antigravity', 'antigravity', 'surface.editor', 'approve'),
  row('cline', 'Cline', 'cline', 'surface.vscodeExt', 'status'),
  row('kilo', 'Kilo Code', 'kilo-code', 'surface.vscodeExt', 'status'),
  row('opencode', 'OpenCode', 'opencode', 'surface.terminal', 'status'),
  row('factory', 'Factory Droid', 'factory', 'surface.terminal', 'status'),
  row('amp', 'Amp', 'amp', 'surface.terminal', 'status'),
  row('qwen', 'Qwen Code', 'qwen', 'surface.terminal', 'status'),
  row('qoder', 'Qoder', 'qoder', 'surface.terminal', 'status'),
  row('codebuddy', 'CodeBuddy', 'codebuddy', 'surface.terminal', 'status'),
  row('devin', 'Devin CLI', 'devin', 'surface.terminal', 'status'),
  row('kimi', 'Kimi Code', 'kimi', 'surface.terminal', 'status'),
  row('kiro', 'Kiro CLI', 'kiro', 'surface.terminal', 'status'),
  row('mistral', 'Mistral Vibe', 'mistral-vibe', 'surface.terminal', 'status'),
  row('pi', 'Pi', 'pi', 'surface.terminal', 'status'),
  row('hermes', 'Hermes', 'hermes', 'surface.terminal', 'status')
];

/** Translated anew at every read. */
export const supportLabels: Readonly<Record<SupportLevel, string>> = liveTexts({
  full: 'support.full',
  approve: 'support.approve',
  status: 'support.status'
});

export const supportHints: Readonly<Record<SupportLevel, string>> = liveTexts({
  full: 'supportHint.full',
  approve: 'supportHint.approve',
  status: 'supportHint.status'
});

/** How edits reach the user, and where questions are answered. */
export interface Capabilities {
  readonly edits: 'approve' | 'live';
  readonly asks: 'dorvel' | 'notice' | 'none';
}

const DEFAULT_CAPABILITIES: Capabilities = { edits: 'approve', asks: 'none' };

const CAPABILITIES: Readonly<Record<string, Capabilities>> = {
  claude: { edits: 'approve', asks: 'dorvel' },
  codex: { edits: 'approve', asks: 'none' },
  cursor: { edits: 'live', asks: 'none' },
  copilot: { edits: 'approve', asks: 'notice' },
  grok: { edits: 'approve', asks: 'none' },
  antigravity: { edits: 'approve', asks: 'none' }
};

export function capabilitiesOf(agent: AgentRow): Capabilities {
  return Object.prototype.hasOwnProperty.call(CAPABILITIES, agent.id) ? CAPABILITIES[agent.id] : DEFAULT_CAPABILITIES;
}

export function surfaceLabel(agent: AgentRow): string {
  return text(agent.surface);
}

export function agentById(id: unknown): AgentRow | undefined {
  return AGENTS.find((a) => a.id === id);
}

/** "vscode" is how the Dorvel window names GitHub Copilot's sessions. */
const ALIASES: Readonly<Record<string, string>> = { vscode: 'copilot' };

/** The row for an agent named loosely: by id or display name, any case. */
export function findAgent(name: unknown): AgentRow | undefined {
  if (typeof name !== 'string') return undefined;
  const plain = name.trim().toLowerCase();
  const id = Object.prototype.hasOwnProperty.call(ALIASES, plain) ? ALIASES[plain] : plain;
  return AGENTS.find((a) => a.id === id || a.name.toLowerCase() === plain);
}

export interface ExplainRow {
  title: string;
  text: string;
}

/** What works with the agent from the Dorvel window. */
export function worksRows(agent: AgentRow): ExplainRow[] {
  const named = { agent: agent.name };
  if (agent.support === 'status') {
    return [
      { title: text('works.status.title'), text: text('works.status.text', named) },
      { title: text('works.jump.title'), text: text('works.jump.text') }
    ];
  }
  const caps = capabilitiesOf(agent);
  const rows: ExplainRow[] = [
    { title: text('works.commands.title'), text: text('works.commands.text') },
    {
      title: text('works.edits.title'),
      text: text(caps.edits === 'approve' ? 'works.edits.text' : 'works.editsLive.text')
    }
  ];
  if (caps.asks === 'dorvel') {
    rows.push(
      { title: text('works.questions.title'), text: text('works.questions.text') },
      { title: text('works.plans.title'), text: text('works.plans.text') }
    );
  } else if (caps.asks === 'notice') {
    rows.push({ title: text('works.notice.title'), text: text('works.notice.text', named) });
  }
  return rows;
}

/** What does not work with the agent yet; may be empty. */
export function notYetRows(agent: AgentRow): ExplainRow[] {
  const named = { agent: agent.name };
  if (agent.support === 'status') {
    return [{ title: text('notyet.approvals.title'), text: text('notyet.approvals.text', named) }];
  }
  const caps = capabilitiesOf(agent);
  const rows: ExplainRow[] = [];
  if (caps.edits === 'live') rows.push({ title: text('notyet.edits.title'), text: text('notyet.edits.text', named) });
  if (caps.asks === 'none') {
    rows.push({ title: text('notyet.questions.title'), text: text('notyet.questions.text', named) });
  }
  return rows;
}
