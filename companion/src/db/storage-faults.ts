/** What went wrong when the disk refused the companion's data, as far as the user can act on it. */
export type StorageFault = 'full' | 'read-only' | 'busy' | 'unusable';

/** The kind of storage fault behind an SQLite or file-system error, or null for any other error. */
export function storageFault(error: unknown): StorageFault | null {
  const code = (error as { code?: unknown } | null)?.code;
  if (typeof code !== 'string') return null;
  if (code === 'SQLITE_FULL' || code === 'ENOSPC' || code === 'EDQUOT') return 'full';
  if (code.startsWith('SQLITE_READONLY') || code === 'EROFS') return 'read-only';
  if (code.startsWith('SQLITE_BUSY') || code.startsWith('SQLITE_LOCKED')) return 'busy';
  if (code.startsWith('SQLITE_IOERR') || code.startsWith('SQLITE_CANTOPEN') || code.startsWith('SQLITE_CORRUPT') || code === 'SQLITE_NOTADB') {
    return 'unusable';
  }
  return null;
}

/** The answer to a request that failed on a storage fault: 507 when the disk is full, 503 otherwise. */
export function storageFaultReply(fault: StorageFault): { status: number; message: string } {
  switch (fault) {
    case 'full':
      return { status: 507, message: 'The disk is full, so the companion could not save this. Free some disk space and try again.' };
    case 'read-only':
      return {
        status: 503,
        message: 'The companion’s data folder is read-only, so it could not save this. Make the folder writable again, then restart Tellaro.',
      };
    case 'busy':
      return { status: 503, message: 'The companion’s database is busy. Try again in a moment.' };
    case 'unusable':
      return { status: 503, message: 'The companion could not read or write its database because of a disk error. Check the disk, then restart Tellaro.' };
  }
}
