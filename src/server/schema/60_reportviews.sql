-- Report views: the posted lines the sales, purchasing and order reports read. Returns carry their
-- quantities and amounts negated so that sums net out; prices stay positive. A missing discount reads
-- as 100 (percent charged), a missing tax rate as 0, missing executed and stopped quantities as 0.
-- Own-unit views: quantity and price in the line's unit. Base-unit views: quantity in the goods' base
-- unit and price per base unit, so quantity * price is the same undiscounted amount in both; a report
-- groups them by goods and takes the base unit (GOODSUNIT, UNITTYPE 1) after grouping.
-- The negated columns are cast to the type of the columns they mirror, so both halves of a view have
-- columns of one type each and SQLite can read the halves in an index's order under one ORDER BY.

{-- The sides of kinds.txt: the sales deliveries with their returns and the sales orders, and the same of}
{-- the purchases.}
-- The posted lines of one kind of bill, as the side's views read them, with the price per base unit
-- (BASEPRICE). A summary reads the two kinds of its side as two selects, each with its own condition:
-- SQLite then tests the condition on the bills' columns through their index and makes only the columns
-- summed, where over the side's view it makes every column of a line and tests the condition again.
{each side}
{each of OUT RETURN}
CREATE VIEW VIEW{KIND}POSTED AS
SELECT M.BILLID,
  D.ITEMNO,
  {TYPE} AS BILLTYPE,
  M.CODE,
  M.BILLDATE,
  M.{PARTY}ID,
  CAST(NULL AS VARCHAR(20)) AS {OTHER}ID,
  M.EMPID,
  M.BUMENID,
  M.XIANGMUID,
  D.STOREID,
  D.GOODSID,
  D.UNITID,
  {if return}CAST(-D.UNITQTY AS DOUBLE PRECISION){else}D.UNITQTY{end} AS UNITQTY,
  {if return}CAST(-D.UNITQTY AS DOUBLE PRECISION){else}D.UNITQTY{end} AS quantity,
  {if return}CAST(-D.QUANTITY AS DOUBLE PRECISION){else}D.QUANTITY{end} AS BASEQTY,
  D.UNITPRICE,
  D.UNITPRICE AS price,
  COALESCE(D.DISC, 100) AS DISC,
  COALESCE(D.TAXRATE, 0) AS TAXRATE,
  D.TaxPrice,
  {if return}CAST(-D.AMT AS DOUBLE PRECISION){else}D.AMT{end} AS AMT,
  {if return}CAST(-D.TAXJIN AS DOUBLE PRECISION){else}D.TAXJIN{end} AS TaxJin,
  {if return}CAST(-D.TAXAMT AS DOUBLE PRECISION){else}D.TAXAMT{end} AS TAXAMT,
  D.APRICE AS BASEAPRICE,
  D.USER_NAME1,
  D.USER_NAME2,
  D.USER_NAME3,
  D.USER_NAME4,
  D.USER_NAME5,
  CASE WHEN D.QUANTITY <> 0 THEN D.UNITPRICE * D.UNITQTY / D.QUANTITY ELSE D.UNITPRICE END AS BASEPRICE
FROM {MASTER} M JOIN {LINE} D ON D.BILLID = M.BILLID
WHERE M.FLAGPOST = 1
----------ENDFLAG
{end}
{end}
{each side}
CREATE VIEW VIEW{OUT} AS
{each of OUT RETURN}
{if not first}
UNION ALL
{end}
SELECT BILLID, ITEMNO, BILLTYPE, CODE, BILLDATE, {PARTY}ID, {OTHER}ID, EMPID, BUMENID, XIANGMUID, STOREID, GOODSID, UNITID,
  UNITQTY, quantity, BASEQTY, UNITPRICE, price, DISC, TAXRATE, TaxPrice, AMT, TaxJin, TAXAMT, BASEAPRICE, USER_NAME1, USER_NAME2,
  USER_NAME3, USER_NAME4, USER_NAME5
FROM VIEW{KIND}POSTED
{end}
----------ENDFLAG
{end}
{each side}
-- engine: sqlite
-- The same lines for the lists that show them in an order of the bills (by party, by date), a page at a
-- time. SQLite reads the views above in that order already, each half from an index of its bills, and
-- merges the halves. PostgreSQL plans each half of a union of joins on its own and keeps no order from
-- it, so there the bills of both kinds are one union and their lines another, joined by key and kind:
-- the bills then come from their index in the list's order and each bill's lines from its key.
CREATE VIEW VIEW{OUT}LINE AS SELECT * FROM VIEW{OUT}
----------ENDFLAG
{end}
{each side}
-- engine: postgres
CREATE VIEW VIEW{OUT}LINE AS
SELECT M.BILLID, D.ITEMNO, M.BILLTYPE, M.CODE, M.BILLDATE, M.{PARTY}ID, M.{OTHER}ID, M.EMPID, M.BUMENID, M.XIANGMUID,
  D.STOREID, D.GOODSID, D.UNITID, D.UNITQTY, D.quantity, D.BASEQTY, D.UNITPRICE, D.price, D.DISC, D.TAXRATE, D.TaxPrice,
  D.AMT, D.TaxJin, D.TAXAMT, D.BASEAPRICE, D.USER_NAME1, D.USER_NAME2, D.USER_NAME3, D.USER_NAME4, D.USER_NAME5
FROM (SELECT BILLID, {OUT.TYPE} AS BILLTYPE, CODE, BILLDATE, {PARTY}ID, CAST(NULL AS VARCHAR(20)) AS {OTHER}ID, EMPID, BUMENID,
        XIANGMUID, FLAGPOST
      FROM {OUT.MASTER}
      UNION ALL
      SELECT BILLID, {RETURN.TYPE}, CODE, BILLDATE, {PARTY}ID, CAST(NULL AS VARCHAR(20)), EMPID, BUMENID, XIANGMUID, FLAGPOST
      FROM {RETURN.MASTER}) M
JOIN (SELECT BILLID, {OUT.TYPE} AS BILLTYPE, ITEMNO, STOREID, GOODSID, UNITID, UNITQTY, UNITQTY AS quantity, QUANTITY AS BASEQTY,
        UNITPRICE, UNITPRICE AS price, COALESCE(DISC, 100) AS DISC, COALESCE(TAXRATE, 0) AS TAXRATE, TaxPrice, AMT,
        TAXJIN AS TaxJin, TAXAMT, APRICE AS BASEAPRICE, USER_NAME1, USER_NAME2, USER_NAME3, USER_NAME4, USER_NAME5
      FROM {OUT.LINE}
      UNION ALL
      SELECT BILLID, {RETURN.TYPE}, ITEMNO, STOREID, GOODSID, UNITID, CAST(-UNITQTY AS DOUBLE PRECISION),
        CAST(-UNITQTY AS DOUBLE PRECISION), CAST(-QUANTITY AS DOUBLE PRECISION), UNITPRICE, UNITPRICE,
        COALESCE(DISC, 100), COALESCE(TAXRATE, 0), TaxPrice, CAST(-AMT AS DOUBLE PRECISION),
        CAST(-TAXJIN AS DOUBLE PRECISION), CAST(-TAXAMT AS DOUBLE PRECISION), APRICE, USER_NAME1, USER_NAME2,
        USER_NAME3, USER_NAME4, USER_NAME5
      FROM {RETURN.LINE}) D ON D.BILLID = M.BILLID AND D.BILLTYPE = M.BILLTYPE
-- The posted test stays outside the halves: a condition inside a half keeps PostgreSQL from reading the
-- halves in an index's order.
WHERE M.FLAGPOST = 1
----------ENDFLAG
{end}
{each side}
CREATE VIEW VIEW{OUT}GOODSUNIT AS
SELECT V.BILLID || '-' || V.ITEMNO || '-' || CAST(V.BILLTYPE AS VARCHAR(5)) AS ITEMNO_BILLTYPE,
  V.BILLID, V.ITEMNO, V.BILLTYPE, V.GOODSID, G.CODE AS GOODSCODE, G.NAME, G.SPECNAME, G.MODELNAME, G.OLDCODE,
  G.MAKEAREA, G.FACTORY, U.UNITNAME, V.BILLDATE, V.CODE, V.VENDORID, V.CLIENTID, V.EMPID, V.STOREID, V.BUMENID,
  V.XIANGMUID, V.BASEQTY AS QuanTITY, V.UNITQTY, V.UNITPRICE, V.DISC, V.TAXRATE, V.TaxPrice, V.AMT, V.TaxJin,
  V.TAXAMT, V.USER_NAME1, V.USER_NAME2, V.USER_NAME3, V.USER_NAME4, V.USER_NAME5
FROM VIEW{OUT}LINE V LEFT JOIN GOODS G ON G.GOODSID = V.GOODSID
  LEFT JOIN GOODSUNIT U ON U.GOODSID = V.GOODSID AND U.UNITID = V.UNITID
----------ENDFLAG
{end}
{each side}
CREATE VIEW VIEW{OUT}GOODSBaseUnit AS
{each of OUT RETURN}
{if not first}
UNION ALL
{end}
SELECT BILLID, ITEMNO, BILLTYPE, BILLDATE, CODE, {PARTY}ID, STOREID, EMPID, BUMENID, XIANGMUID, GOODSID, BASEQTY AS quantity,
  BASEPRICE AS price, DISC, TAXRATE, TaxJin, BASEAPRICE AS Aprice
FROM VIEW{KIND}POSTED
{end}
----------ENDFLAG
{end}
{each side}
CREATE VIEW VIEW{ORDER} AS
SELECT M.BILLID,
  D.ITEMNO,
  {ORDER.TYPE} AS BILLTYPE,
  M.CODE,
  M.BILLDATE,
  M.{PARTY}ID,
  M.{OTHER}ID,
  M.EMPID,
  M.BUMENID,
  M.XIANGMUID,
  D.STOREID,
  D.GOODSID,
  D.UNITID,
  D.UNITQTY,
  D.QUANTITY,
  COALESCE(D.QUANTITY / NULLIF(D.UNITQTY, 0), 1) AS RATE,
  D.UNITPRICE,
  COALESCE(D.DISC, 100) AS DISC,
  COALESCE(D.TAXRATE, 0) AS TAXRATE,
  COALESCE(D.WCQTY, 0) AS WCQTY,
  COALESCE(D.ZhongZhiQTY, 0) AS ZhongZhiQTY,
  M.SFLAG,
  M.INVOICEDATE,
  D.USER_NAME1,
  D.USER_NAME2,
  D.USER_NAME3,
  D.USER_NAME4,
  D.USER_NAME5,
  M.OPENLINES
FROM {ORDER.MASTER} M JOIN {ORDER.LINE} D ON D.BILLID = M.BILLID
WHERE M.FLAGPOST = 1
----------ENDFLAG
{end}
{each side}
CREATE VIEW VIEW{ORDER}GOODSCODE AS
SELECT V.BILLID, V.ITEMNO, V.BILLDATE, V.CODE, V.CLIENTID, V.VENDORID, V.STOREID, V.EMPID, V.GOODSID,
  G.CODE AS GOODSCODE, V.QUANTITY AS quantity, V.UNITPRICE / V.RATE AS price, V.UNITQTY, V.QUANTITY AS BASEQTY,
  V.UNITPRICE, V.RATE, V.DISC, V.TAXRATE, V.WCQTY, V.ZhongZhiQTY, V.SFLAG
FROM VIEW{ORDER} V LEFT JOIN GOODS G ON G.GOODSID = V.GOODSID
----------ENDFLAG
{end}
{-- A bill's date goes on with its number and key: the invoice lists read the bills in that order. Then the}
{-- posted bills that want an invoice, in the same order: the invoice lists read only these, and do not}
{-- pass over the bills of the history that want none (returns, most often) to find their first page.}
{each side}
{each of OUT RETURN}
CREATE INDEX IX_{MASTER}_DATECODE ON {MASTER} (BILLDATE, CODE, BILLID)
----------ENDFLAG
{end}
{end}
{each side}
{each of OUT RETURN}
CREATE INDEX IX_{MASTER}_INVOICEDATE ON {MASTER} (BILLDATE, CODE, BILLID) WHERE YAOPIAOFLAG = 1 AND FLAGPOST = 1
----------ENDFLAG
{end}
{end}
{each side}
CREATE INDEX IX_{ORDER.MASTER}_BILLDATE ON {ORDER.MASTER} (BILLDATE)
----------ENDFLAG
{end}
{each kind with open}
-- engine: sqlite
-- The open lines of the orders (not yet executed in full), by bill and by goods: the order line lists that
-- show open lines only read these and skip the executed history. The test is the one the lists' option adds
-- as it reads on the order views' columns (UNITQTY <> WCQTY, the executed quantity none when not set).
CREATE INDEX IX_{LINE}_OPEN ON {LINE} (BILLID, ITEMNO) WHERE UNITQTY <> COALESCE(WCQTY, 0)
----------ENDFLAG
-- engine: sqlite
CREATE INDEX IX_{LINE}_OPENGOODS ON {LINE} (GOODSID, BILLID, ITEMNO) WHERE UNITQTY <> COALESCE(WCQTY, 0)
----------ENDFLAG
{end}
{each kind with open}
-- engine: sqlite
-- The orders not stopped, by party as the party index has them: the order line lists that leave stopped
-- orders out read a party's orders from these, so a stopped order's lines are not looked up only to be
-- left out. SFLAG is in the key as well, so the test reads on the index alone.
CREATE INDEX IX_{MASTER}_{PARTY}UNSTOPPED ON {MASTER} ({PARTY}ID, BILLDATE, CODE, BILLID, SFLAG) WHERE SFLAG <> 1
----------ENDFLAG
{end}
{-- The orders that still have open lines, by party in the order of the party's lines, with and without the}
{-- stopped ones: the order line lists that show open lines only walk these, so an order executed in full is}
{-- not read at all, however long the history.}
{each kind with open}
CREATE INDEX IX_{MASTER}_{PARTY}OPEN ON {MASTER} ({PARTY}ID, BILLDATE, CODE, BILLID) WHERE OPENLINES > 0
----------ENDFLAG
CREATE INDEX IX_{MASTER}_{PARTY}OPENUNSTOPPED ON {MASTER} ({PARTY}ID, BILLDATE, CODE, BILLID) WHERE OPENLINES > 0 AND SFLAG <> 1
----------ENDFLAG
{end}
{each kind with open}
-- engine: postgres
-- PostgreSQL: the same open lines. The server guesses a test between two columns of a row to pass nearly
-- every row, so it would read a goods' lines by the goods' index and weigh the open lines' index as no
-- smaller. Statistics of the test itself tell it how few lines are open; they are used for the test
-- written as "(...) IS TRUE", which is also how the indexes state it and the lists add it.
CREATE STATISTICS ST_{LINE}_OPEN ON ((UNITQTY <> COALESCE(WCQTY, 0))) FROM {LINE}
----------ENDFLAG
{end}
{each kind with open}
-- engine: postgres
CREATE INDEX IX_{LINE}_OPENLINE ON {LINE} (BILLID, ITEMNO) WHERE (UNITQTY <> COALESCE(WCQTY, 0)) IS TRUE
----------ENDFLAG
-- engine: postgres
CREATE INDEX IX_{LINE}_OPENLINEGOODS ON {LINE} (GOODSID, BILLID, ITEMNO) WHERE (UNITQTY <> COALESCE(WCQTY, 0)) IS TRUE
----------ENDFLAG
{end}
-- engine: postgres
-- Money rounds half away from zero on the value as a person reads it, as SQLite's round() does. Safe in
-- parallel plans, so a summary over a long history is summed by several workers.
CREATE OR REPLACE FUNCTION round(double precision, integer) RETURNS double precision
  IMMUTABLE PARALLEL SAFE LANGUAGE sql AS 'SELECT round(CAST($1 AS numeric), $2)::double precision'
----------ENDFLAG
-- The documents the open-item lists show, in the order they list them: deliveries and receipts not yet
-- settled, orders neither executed nor stopped. A list reads only these, and does not pass over the
-- settled and executed ones of the whole history to find its first page.
{each side}
CREATE INDEX IX_{OUT.MASTER}_OPENDATE ON {OUT.MASTER} (BILLDATE, CODE, BILLID) WHERE ROUND(SUMAMT-DISCAMT, 2) <> 0
----------ENDFLAG
{end}
{each side}
CREATE INDEX IX_{ORDER.MASTER}_OPENDATE ON {ORDER.MASTER} (BILLDATE, CODE, BILLID) WHERE STATUS = 0 AND SFLAG = 0 AND FLAGPOST = 1
----------ENDFLAG
{end}
