import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { LinkedPathError, openInsideSync, readEntryInside, writeFilesInside } from '../src/files/inside-folder.ts';
import { writeArtifact } from '../src/campaigns/artifacts.ts';
import { OUTPUT_FOLDER } from '../src/campaigns/store.ts';
import { CaptureQueue } from '../src/captures/queue.ts';
import { openDatabase } from '../src/db/database.ts';
import { AppendedLines } from '../src/session-mirror/line-reader.ts';
import { makeTestRoot } from '../../tests/support/companion-harness.ts';

// Every kind of entry a repository or a turn can leave in a folder, read and
// written through the one helper the companion uses for such folders.
let base: string;
let root: string;
let outside: string;
const PRIVATE = 'the neighbour-secret line\n';

beforeAll(() => {
  base = makeTestRoot('inside-folder');
  root = path.join(base, 'root');
  outside = path.join(base, 'outside');
  fs.mkdirSync(path.join(root, 'sub'), { recursive: true });
  fs.mkdirSync(outside);
  fs.writeFileSync(path.join(outside, 'private.txt'), PRIVATE);
  fs.writeFileSync(path.join(root, 'plain.txt'), 'plain\n');
  fs.writeFileSync(path.join(root, 'sub', 'inner.txt'), 'inner\n');
  fs.symlinkSync('../outside/private.txt', path.join(root, 'to-outside.txt'));
  fs.symlinkSync('plain.txt', path.join(root, 'to-inside.txt'));
  fs.symlinkSync('/dev/zero', path.join(root, 'zero'));
  fs.symlinkSync(outside, path.join(root, 'linked-dir'));
  execFileSync('mkfifo', [path.join(root, 'pipe')]);
  fs.symlinkSync(path.join(root, 'pipe'), path.join(root, 'to-pipe'));
});
afterAll(() => fs.rmSync(base, { recursive: true, force: true }));

const everything = (folder: string) => fs.readdirSync(folder, { recursive: true }).map(String).sort();

test.each([
  // name, path under the root, what a read gives, whether a write goes through
  ['a regular file', 'plain.txt', 'plain\n', true],
  ['a regular file in a real folder', 'sub/inner.txt', 'inner\n', true],
  ['a link to a file outside', 'to-outside.txt', 'refused', false],
  ['a link to a file inside', 'to-inside.txt', 'refused', false],
  ['a link to /dev/zero', 'zero', 'refused', false],
  ['a FIFO', 'pipe', 'refused', false],
  ['a link to a FIFO', 'to-pipe', 'refused', false],
  ['a file in a linked folder', 'linked-dir/private.txt', 'refused', false],
  ['a name that climbs out', '../outside/private.txt', 'refused', false],
  ['a new file in new folders', 'new/deeper/made.txt', 'missing', true],
])('%s (%s): read %s, written %s', async (_name, relative, read, writes) => {
  const outsideBefore = everything(outside);
  const readSync = () => {
    const { fd, size } = openInsideSync(root, relative);
    try {
      const buffer = Buffer.alloc(size);
      fs.readSync(fd, buffer, 0, size, 0);
      return buffer.toString('utf8');
    } finally {
      fs.closeSync(fd);
    }
  };
  const readAsync = () => readEntryInside(fs.realpathSync(root), relative, { maxBytes: (size) => size });
  if (read === 'refused') {
    expect(readSync).toThrow(LinkedPathError);
    // Many entries are read this way: a link or a FIFO is answered as what it is, a path through a link refused.
    await readAsync().then(
      (entry) => expect(entry.kind).not.toMatch(/^(file|missing)$/),
      (error) => expect(error).toBeInstanceOf(LinkedPathError),
    );
  } else if (read === 'missing') {
    expect(readSync).toThrow(expect.objectContaining({ code: 'ENOENT' }));
    expect(await readAsync()).toEqual({ kind: 'missing' });
  } else {
    expect(readSync()).toBe(read);
    expect(await readAsync()).toMatchObject({ kind: 'file', bytes: Buffer.from(read) });
  }

  const write = () => writeFilesInside(root, [{ path: relative, content: 'written\n' }]);
  if (writes) {
    write();
    expect(fs.readFileSync(path.join(root, relative), 'utf8')).toBe('written\n');
  } else {
    expect(write).toThrow(LinkedPathError);
    expect(write).toThrow(/^[A-Z].*\.$/);
  }
  expect(fs.readFileSync(path.join(outside, 'private.txt'), 'utf8')).toBe(PRIVATE);
  expect(everything(outside)).toEqual(outsideBefore);
  expect(everything(root).filter((name) => name.endsWith('.tmp'))).toEqual([]);
});

test.each([
  [
    'a campaign result, with the output folder linked out of the workspace',
    (workspace: string) => {
      fs.symlinkSync(outside, path.join(workspace, OUTPUT_FOLDER));
      return () => writeArtifact({ workspacePath: workspace, file: path.join(workspace, OUTPUT_FOLDER, 'launch-1a2b3c4d', '01-result-maya.md'), content: 'result\n' });
    },
  ],
  [
    'a campaign result, with its file linked to one outside',
    (workspace: string) => {
      fs.mkdirSync(path.join(workspace, OUTPUT_FOLDER, 'launch-1a2b3c4d'), { recursive: true });
      fs.symlinkSync(path.join(outside, 'private.txt'), path.join(workspace, OUTPUT_FOLDER, 'launch-1a2b3c4d', '01-result-maya.md'));
      return () => writeArtifact({ workspacePath: workspace, file: path.join(workspace, OUTPUT_FOLDER, 'launch-1a2b3c4d', '01-result-maya.md'), content: 'result\n' });
    },
  ],
  [
    'a capture, with its file name linked to a file outside',
    (dataDir: string) => {
      const db = openDatabase(dataDir);
      const queue = new CaptureQueue({ db, dataDir });
      const { id } = queue.request('screenshot');
      fs.mkdirSync(queue.folder, { recursive: true });
      fs.symlinkSync(path.join(outside, 'private.txt'), path.join(queue.folder, `${id}.png`));
      return () => {
        try {
          queue.complete(id, `data:image/png;base64,${Buffer.from('png bytes').toString('base64')}`, undefined);
        } finally {
          db.close();
        }
      };
    },
  ],
  [
    'a Codex session file linked to a file outside',
    (codexHome: string) => {
      const day = path.join(codexHome, 'sessions', '2027', '01', '04');
      fs.mkdirSync(day, { recursive: true });
      fs.symlinkSync(path.join(outside, 'private.txt'), path.join(day, 'rollout.jsonl'));
      const reader = new AppendedLines({ file: path.join(day, 'rollout.jsonl'), root: path.join(codexHome, 'sessions') });
      return () => reader.read();
    },
  ],
  [
    'a Codex session file that is a FIFO',
    (codexHome: string) => {
      const day = path.join(codexHome, 'sessions', '2027', '01', '04');
      fs.mkdirSync(day, { recursive: true });
      execFileSync('mkfifo', [path.join(day, 'rollout.jsonl')]);
      const reader = new AppendedLines({ file: path.join(day, 'rollout.jsonl'), root: path.join(codexHome, 'sessions') });
      return () => reader.read();
    },
  ],
])('%s: refused, nothing outside read or written', (name, plant) => {
  const folder = path.join(base, name.replace(/\W+/g, '-'));
  fs.mkdirSync(folder);
  const outsideBefore = everything(outside);
  const act = plant(folder);
  expect(act).toThrow(LinkedPathError);
  expect(fs.readFileSync(path.join(outside, 'private.txt'), 'utf8')).toBe(PRIVATE);
  expect(everything(outside)).toEqual(outsideBefore);
});
