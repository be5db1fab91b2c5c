import fs from 'node:fs';

/**
 * Creates the folder readable by its owner alone, and tightens one of ours
 * that an older start left open: the data folder holds the database and the
 * secret, the default workspace what Codex worked on. A link or a folder of
 * another account is left as it is.
 */
export function ensurePrivateFolder(folder: string): void {
  fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
  const info = fs.lstatSync(folder);
  if (!info.isDirectory() || info.uid !== process.getuid?.()) return;
  if ((info.mode & 0o777) !== 0o700) fs.chmodSync(folder, 0o700);
}
