CREATE TABLE IF NOT EXISTS git_rewrites (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  repo_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  old_base TEXT NOT NULL,
  old_tip TEXT NOT NULL,
  new_base TEXT NOT NULL,
  new_tip TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
