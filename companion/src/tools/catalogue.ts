/**
 * The tools the office knows, from the workers' lane profiles. `needs` says
 * what makes a tool installable: nothing beyond Codex ("local"), a signed-in
 * GitHub CLI ("github"), or a connector the office cannot set up yet
 * ("connector": shown, never installable).
 */
export interface CatalogueTool {
  id: string;
  name: string;
  icon: string;
  description: string;
  capabilities: string[];
  needs: 'local' | 'github' | 'connector';
}

export const TOOL_CATALOGUE: readonly CatalogueTool[] = [
  { id: 'web-search', name: 'Live Web Search', icon: '◎', description: "Searches the web through Codex's own search tool.", capabilities: ['web.search'], needs: 'local' },
  { id: 'codex', name: 'Codex', icon: '⌘', description: 'Reads, writes and tests code in the workspace.', capabilities: ['code.read', 'code.write', 'code.test', 'repo.inspect', 'repo.modify'], needs: 'local' },
  { id: 'terminal', name: 'Terminal', icon: '⌨', description: 'Runs commands in the workspace, inside the task sandbox.', capabilities: ['code.test', 'repo.inspect', 'system.inspect'], needs: 'local' },
  { id: 'github', name: 'GitHub', icon: '⑂', description: 'Pull requests and issues through your signed-in GitHub CLI.', capabilities: ['code.read', 'repo.inspect'], needs: 'github' },
  { id: 'file-tools', name: 'File Tools', icon: '▱', description: 'Prepares, converts and organises files in the workspace.', capabilities: ['asset.prepare'], needs: 'local' },
  { id: 'openai', name: 'OpenAI', icon: '✦', description: 'Drafts text with the model Codex is connected to.', capabilities: ['content.create'], needs: 'local' },
  { id: 'image-generator', name: 'Image Generator', icon: '✦', description: 'Creates and edits images for the workspace.', capabilities: ['image.generate', 'image.edit'], needs: 'local' },
  { id: 'office-task-system', name: 'Office Task System', icon: '☰', description: "Creates and assigns tasks through the office's own tools.", capabilities: ['project.create', 'task.create', 'task.assign', 'worker.assign'], needs: 'local' },
  { id: 'project-state', name: 'Project State', icon: '◫', description: 'Reviews progress, summarises status and finds blockers.', capabilities: ['project.review', 'status.summarize', 'blocker.detect'], needs: 'local' },
  { id: 'codex-verifier', name: 'Codex Verifier', icon: '⌘', description: 'Checks finished work against its brief, read-only.', capabilities: ['project.review'], needs: 'local' },
  { id: 'mcp-health', name: 'Connector Health', icon: '◫', description: 'Checks that MCP servers and webhooks answer.', capabilities: ['connector.test'], needs: 'local' },
  { id: 'gmail', name: 'Gmail', icon: '✉', description: 'Sends e-mail from your account.', capabilities: ['email.send'], needs: 'connector' },
  { id: 'calendar', name: 'Calendar', icon: '▤', description: 'Reads and manages your calendar.', capabilities: ['schedule.inspect'], needs: 'connector' },
  { id: 'canva', name: 'Canva', icon: '✎', description: 'Designs, mock-ups and brand kits.', capabilities: ['design.create', 'mockup.create', 'brand.apply'], needs: 'connector' },
];

export function catalogueTool(id: string): CatalogueTool | undefined {
  return TOOL_CATALOGUE.find((tool) => tool.id === id);
}
