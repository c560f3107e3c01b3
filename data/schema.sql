-- Tables of the event database "gridwarden.mdb" and of a shared MariaDB
-- database. One file serves both: for MariaDB awdbinit writes AUTO_INCREMENT
-- where this file says AUTOINCREMENT and makes every table utf8mb4, and
-- nothing else changes.
-- Dates are stored as 'YYYY-MM-DD HH:MM:SS' (DATETIME on MariaDB, text on
-- SQLite), so that comparing them as text compares them as dates.

-- One row per event that happened; e_id grows with every insert and is never
-- reused, so the viewer's "newest first" order holds after deletions.
CREATE TABLE IF NOT EXISTS T_Event (
    e_id INTEGER PRIMARY KEY AUTOINCREMENT,
    et_id INTEGER NOT NULL,
    e_ip VARCHAR(255),
    e_date DATETIME,
    e_memo VARCHAR(255)
);
CREATE INDEX IF NOT EXISTS IX_Event_Date ON T_Event (e_date);
CREATE INDEX IF NOT EXISTS IX_Event_Type ON T_Event (et_id);

-- Catalogue of event types, and the comparison that detects each one.
CREATE TABLE IF NOT EXISTS T_Event_Type (
    et_id INTEGER PRIMARY KEY,
    et_desc VARCHAR(255),
    et_level INTEGER NOT NULL DEFAULT 0,
    et_mask INTEGER NOT NULL DEFAULT 0,
    et_param INTEGER NOT NULL DEFAULT 0,
    et_param_type INTEGER NOT NULL DEFAULT 0,
    et_value1 REAL NOT NULL DEFAULT 0,
    et_value2 REAL NOT NULL DEFAULT 0
);

-- Who is warned through which channel for which event; rows are read in
-- wd_id order, and the receiver dialogs insert without naming wd_id.
CREATE TABLE IF NOT EXISTS T_WarnDef (
    wd_id INTEGER PRIMARY KEY AUTOINCREMENT,
    et_id INTEGER NOT NULL,
    wt_id INTEGER NOT NULL,
    wd_user VARCHAR(255),
    wd_target VARCHAR(255),
    wd_desc VARCHAR(255),
    wd_memo VARCHAR(255),
    wd_userid INTEGER NOT NULL DEFAULT 0,
    wd_active INTEGER NOT NULL DEFAULT 0
);

-- Catalogue of warning channels.
CREATE TABLE IF NOT EXISTS T_Warn_Type (
    wt_id INTEGER PRIMARY KEY,
    wt_desc VARCHAR(255)
);

-- One row per stored measurement sample.
CREATE TABLE IF NOT EXISTS T_History (
    H_date DATETIME,
    H_srdy DECIMAL(10,2),
    H_srpl DECIMAL(10,2),
    H_scdy DECIMAL(10,2),
    H_scpl DECIMAL(10,2),
    H_scfz DECIMAL(10,2),
    H_dcrl DECIMAL(10,2),
    H_jnwd DECIMAL(10,2),
    H_Dcdy INTEGER,
    H_sdsrzs INTEGER,
    H_dcdyzs INTEGER,
    H_plzs INTEGER,
    H_gzzs INTEGER,
    H_upslxzs INTEGER,
    H_csztzs INTEGER,
    H_gjjhzs INTEGER,
    H_lbjhzs INTEGER,
    H_upsdxzs INTEGER,
    H_IP VARCHAR(255)
);
CREATE INDEX IF NOT EXISTS IX_History_Date ON T_History (H_date);

-- Planned self-tests and UPS turn-offs, run in s_id order.
CREATE TABLE IF NOT EXISTS T_Schedule (
    s_id INTEGER PRIMARY KEY,
    s_begin DATETIME,
    s_week VARCHAR(255),
    s_state INTEGER NOT NULL DEFAULT 0,
    s_sleep INTEGER NOT NULL DEFAULT 0,
    s_wait INTEGER NOT NULL DEFAULT 0,
    s_type INTEGER NOT NULL DEFAULT 0
);
