-- The demo data source: a small staff database of several column types,
-- with null values, non-ASCII names and one table long enough to pass the
-- driver's list limit.
CREATE TABLE staff (
    id INTEGER PRIMARY KEY,
    name VARCHAR(60) NOT NULL,
    dept VARCHAR(30),
    salary DECIMAL(10, 2),
    rating REAL,
    hired DATE,
    last_login TIMESTAMP,
    shift_start TIME
);

INSERT INTO staff VALUES
    (1, 'Ada Lindqvist', 'sales', 5200.50, 4.5, '2019-03-01', '2026-12-21 08:15:00', '08:00:00'),
    (2, 'Björn Åström', 'audit', 6100.00, 3.75, '2020-07-15', '2026-12-20 17:42:10', '09:30:00'),
    (3, 'Chloé Dubois', 'sales', 4800.25, NULL, '2021-01-04', NULL, '08:00:00'),
    (4, 'Dmitri O''Neill', 'support', 3900.00, 4.0, '2018-11-30', '2026-12-19 12:00:00', '14:00:00'),
    (5, 'Eun-ji Park', NULL, 7300.75, 4.9, '2017-05-22', '2026-12-22 07:59:59', '07:00:00'),
    (6, 'Fatima Zahra', 'audit', 5600.00, 4.2, '2022-09-12', '2026-12-18 10:30:00', NULL);

CREATE TABLE products (
    code VARCHAR(12) PRIMARY KEY,
    title VARCHAR(80) NOT NULL,
    price DECIMAL(8, 2),
    stock INTEGER
);

INSERT INTO products VALUES
    ('A-100', 'Kaffeebohnen, ganz', 12.90, 40),
    ('A-200', 'Thé vert «Sencha»', 8.40, 0),
    ('B-300', 'Porcelain cup', 6.00, NULL),
    ('C-400', 'Smörgåsbord tray', 24.50, 7);

-- 2000 log lines of 40 characters: more than a 43000-byte list holds.
CREATE TABLE log (
    line INTEGER PRIMARY KEY,
    message VARCHAR(60) NOT NULL
);

WITH RECURSIVE counter(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM counter WHERE n < 2000)
INSERT INTO log SELECT n, printf('%05d event recorded by the demo clock.', n) FROM counter;
