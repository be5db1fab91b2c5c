import fs from 'node:fs';
import path from 'node:path';
import { BUILTIN_OFFICE_WORKERS, findBuiltinOfficeWorker } from '@tellaro/protocol/office-workers';
import type { Db } from '../db/database.js';
import type { OfficeEventHub } from '../office-events/hub.js';
import type { ManagedOffice } from '../office-commands/managed-office.js';
import { AppendedLines } from './line-reader.js';
import { translateRecord, type MirrorEvent, type MirroredSession } from './session-translator.js';

const RUNTIME = { id: 'codex', name: 'Codex' };
/** The task router's employee commands ("/research", "/dev", …) to the worker each calls. */
const BUILTIN_BY_COMMAND = new Map(BUILTIN_OFFICE_WORKERS.flatMap((worker) => worker.commands.map((command) => [command, worker.id] as const)));
/** A file not written for this long is forgotten; should it grow again, it is found again. */
const IDLE_MS = 60 * 60 * 1000;
/** The worker a session goes to when neither its folder nor its words name one. */
const FALLBACK_WORKER = 'alex';

interface Tracked {
  reader: AppendedLines;
  session: MirroredSession;
  turn: number;
  workerId?: string;
  /** Started by the companion itself, which reports it already. */
  ownExecution?: boolean;
  lastGrowth: number;
}

export interface SessionMirrorOptions {
  /** Codex's home folder; session files are under its sessions/ folder. */
  codexHome: string;
  hub: OfficeEventHub;
  db: Db;
  office: ManagedOffice;
  intervalMs?: number;
  now?: () => Date;
}

/** Codex files sessions by the day they started: year/month/day. */
function dayFolders(base: string, now: Date): string[] {
  const pad = (n: number) => String(n).padStart(2, '0');
  const folders = new Set<string>();
  for (const offset of [0, -1]) {
    const day = new Date(now.getTime() + offset * 86_400_000);
    folders.add(path.join(base, String(day.getFullYear()), pad(day.getMonth() + 1), pad(day.getDate())));
    folders.add(path.join(base, String(day.getUTCFullYear()), pad(day.getUTCMonth() + 1), pad(day.getUTCDate())));
  }
  return [...folders];
}

/**
 * Shows in the office the work of Codex sessions that never call the office's
 * tools: it follows the session files Codex appends under $CODEX_HOME/sessions
 * and posts the same events the tools would (started, tool used, completed).
 * Only new lines are read; files that existed at start are followed from
 * their end, so old sessions are not replayed.
 */
export class SessionMirror {
  private readonly files = new Map<string, Tracked>();
  private readonly base: string;
  private timer: ReturnType<typeof setInterval> | undefined;
  private readonly options: SessionMirrorOptions;

  constructor(options: SessionMirrorOptions) {
    this.options = options;
    this.base = path.join(options.codexHome, 'sessions');
  }

  start(): void {
    if (this.timer) return;
    this.discover(true);
    this.timer = setInterval(() => this.poll(), this.options.intervalMs ?? 1000);
    this.timer.unref?.();
  }

  stop(): void {
    clearInterval(this.timer);
    this.timer = undefined;
  }

  /** One round: new files found, every followed file read for what was appended. */
  poll(): void {
    this.discover(false);
    const now = Date.now();
    for (const [file, tracked] of this.files) {
      let lines: string[];
      try {
        lines = tracked.reader.read();
      } catch {
        this.files.delete(file);
        continue;
      }
      if (lines.length) tracked.lastGrowth = now;
      else if (now - tracked.lastGrowth > IDLE_MS) this.files.delete(file);
      for (const line of lines) for (const event of translateRecord(tracked.session, line)) this.publish(tracked, event);
    }
  }

  private discover(atStart: boolean): void {
    for (const folder of dayFolders(this.base, this.options.now?.() ?? new Date())) {
      let names: string[];
      try {
        names = fs.readdirSync(folder);
      } catch {
        continue;
      }
      for (const name of names) {
        if (!name.endsWith('.jsonl')) continue;
        const file = path.join(folder, name);
        if (this.files.has(file)) continue;
        this.files.set(file, {
          reader: new AppendedLines({ file, root: this.base, fromEnd: atStart }),
          session: { selfReporting: false, awaitingTitle: false },
          turn: 0,
          lastGrowth: Date.now(),
        });
      }
    }
  }

  private publish(tracked: Tracked, event: MirrorEvent): void {
    const { session } = tracked;
    if (tracked.ownExecution === undefined && session.id) {
      tracked.ownExecution = Boolean(this.options.db.prepare('SELECT 1 FROM executions WHERE thread_id = ?').get(session.id));
    }
    if (tracked.ownExecution) return;
    if (event.type === 'task.started') {
      tracked.turn += 1;
      tracked.workerId = this.workerFor(session.cwd, 'title' in event ? String(event.title ?? '') : '');
    }
    if (tracked.turn === 0) return; // a turn whose start came before the companion did
    this.options.hub.publish({
      ...event,
      runtime: RUNTIME,
      sessionId: `codex-session-${session.id ?? 'unknown'}-${tracked.turn}`,
      workerId: tracked.workerId ?? FALLBACK_WORKER,
    });
  }

  /** The worker whose folder the session runs in, else the one its words call, else Alex. */
  private workerFor(cwd: string | undefined, words: string): string {
    if (cwd) {
      const assigned = this.options.office.state().tools.find((tool) => path.resolve(tool.workspacePath) === path.resolve(cwd));
      if (assigned) return assigned.workerId;
    }
    // "/research …" calls a lane by its command; "@justin …" a worker by id, name or alias.
    const called = /^\s*([/@])([a-z0-9-]+)/i.exec(words);
    if (!called) return FALLBACK_WORKER;
    const handle = called[2].toLowerCase();
    const builtin = called[1] === '/' ? findBuiltinWorkerByCommand(handle) : findBuiltinOfficeWorker(handle)?.id;
    return builtin ?? this.managedWorkerCalled(handle) ?? FALLBACK_WORKER;
  }

  /** A worker the office knows by that id or alias (aliases are what the user gave them in the office). */
  private managedWorkerCalled(handle: string): string | undefined {
    const workers = this.options.office.state().workers;
    return workers.find((worker) => worker.id === handle)?.id ?? workers.find((worker) => worker.aliases?.some((alias) => alias.toLowerCase() === handle))?.id;
  }
}

function findBuiltinWorkerByCommand(command: string): string | undefined {
  return BUILTIN_BY_COMMAND.get(command) ?? findBuiltinOfficeWorker(command)?.id;
}
