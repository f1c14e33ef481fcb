-- Bill tables: one master and one detail table per bill kind, the database side of saving a bill
-- (base quantity, bill total, posted bills kept read-only) and the catalogue of all bills.
{-- The kinds, and what the database does for each, are the table "kind" of kinds.txt: the text between an}
{-- "each kind" tag and its "end" is written out once for each kind it picks (README.txt). First each}
{-- kind's master table, in the layout of its kind (goods, settlement or template bills), its line table}
{-- and their indexes; the bill templates are basic data, the bills business data.}
{each kind}
-- data: {if template}basic{else}business{end}
CREATE TABLE {MASTER} (
  BILLID VARCHAR(30) NOT NULL PRIMARY KEY,
{if goods}
  CODE VARCHAR(30),
  BILLDATE DATE,
  YYYYMM VARCHAR(6),
  BILLTYPE INTEGER DEFAULT {TYPE},
  FLAGPOST SMALLINT NOT NULL DEFAULT 0,
  MAKEMAN VARCHAR(20),
  POSTMAN VARCHAR(20),
  MEMO VARCHAR(200),
  OLDBILLCODE VARCHAR(200),
  VENDORID VARCHAR(20),
  CLIENTID VARCHAR(20),
  EMPID VARCHAR(20),
  BUMENID VARCHAR(20),
  XIANGMUID VARCHAR(20),
  SFLAG SMALLINT NOT NULL DEFAULT 0,
  PAYTYPEID VARCHAR(20),
  INVOICECODE VARCHAR(100),
  INVOICEDATE DATE,
  INVOICEFLAG INTEGER,
  YaoPiaoFlag SMALLINT NOT NULL DEFAULT 0,
  STATUS SMALLINT NOT NULL DEFAULT 0,
  SumQTY DOUBLE PRECISION,
  FaPiaoAMT DOUBLE PRECISION DEFAULT 0,
  SUMAMT DOUBLE PRECISION NOT NULL DEFAULT 0,
  DISCAMT DOUBLE PRECISION NOT NULL DEFAULT 0,
  REFERBILLCODE VARCHAR(20),
  BANKID VARCHAR(20),
  OUTSTOREID VARCHAR(20){if open},
  -- the lines not executed in full (UNITQTY <> WCQTY), kept by the lines' triggers
  OPENLINES INTEGER NOT NULL DEFAULT 0{end}
{else}
  MAKEMAN VARCHAR(20),
  POSTMAN VARCHAR(20),
  BILLDATE DATE,
  CODE VARCHAR(30),
  MEMO VARCHAR(100),
  OLDBILLCODE VARCHAR(200),
  EMPID VARCHAR(20),
  FLAGPOST SMALLINT NOT NULL DEFAULT 0,
  YYYYMM VARCHAR(6),
  SFLAG SMALLINT NOT NULL DEFAULT 0,
  REFERBILLCODE VARCHAR(20),
  BILLTYPE INTEGER DEFAULT {TYPE},
{if settlement}
  BANKID VARCHAR(20),
  VENDOR_CLIENT_ID VARCHAR(20),
  AMT DOUBLE PRECISION NOT NULL DEFAULT 0,
  PAYTYPEID VARCHAR(20),
  BUMENID VARCHAR(20),
  SFKTYPE INTEGER,
  WFPAMT DOUBLE PRECISION DEFAULT 0{if invoice},
  INVOICEDATE DATE,
  INVOICECODE VARCHAR(100),
  INVOICEFLAG INTEGER{end}
{else}
  GOODSID VARCHAR(20),
  INSTOREID VARCHAR(20),
  OUTSTOREID VARCHAR(20),
  UNITID VARCHAR(20),
  BUMENID VARCHAR(20)
{end}
{end}
)
----------ENDFLAG
CREATE TABLE {LINE} (
  BILLID VARCHAR(30) NOT NULL,
  ITEMNO VARCHAR(30) NOT NULL,
{if goods}
  GOODSID VARCHAR(20),
  UNITID VARCHAR(20),
  UNITQTY DOUBLE PRECISION,
  UNITPRICE DOUBLE PRECISION,
  DISC DOUBLE PRECISION,
  TAXRATE DOUBLE PRECISION,
  TaxPrice DOUBLE PRECISION,
  AMT DOUBLE PRECISION,
  TAXAMT DOUBLE PRECISION,
  TAXJIN DOUBLE PRECISION,
  QUANTITY DOUBLE PRECISION,
  PRICE DOUBLE PRECISION,
  APRICE DOUBLE PRECISION,
  STOREID VARCHAR(20),
  BATCHCODE VARCHAR(50),
  PRODUCTDATE DATE,
  VALIDDATE DATE,
  DETAILBILLFLOWID VARCHAR(20),
  REDETAILBILLFLOWID VARCHAR(20),
  VENDORID VARCHAR(20),
  MEMO VARCHAR(200),
  USER_NAME1 VARCHAR(50),
  USER_NAME2 VARCHAR(50),
  USER_NAME3 VARCHAR(50),
  USER_NAME4 VARCHAR(50),
  USER_NAME5 VARCHAR(50),
  WCQTY DOUBLE PRECISION,
  ZhongZhiQTY DOUBLE PRECISION,
  RECODE VARCHAR(50),
  REITEMNO VARCHAR(50),
  REGJRKCODE VARCHAR(20),
  REGJRKITEMNO VARCHAR(20),
{end}
{if settlement}
  MEMO VARCHAR(200),
  REBILLID VARCHAR(30),
  REBILLTYPE SMALLINT,
  REBILLSUMAMT DOUBLE PRECISION,
  REBILLDISCAMT DOUBLE PRECISION,
  AMT DOUBLE PRECISION NOT NULL DEFAULT 0,
  REBILLDATE DATE,
  REBILLCODE VARCHAR(30),
{end}
{if template}
  GOODSID VARCHAR(20),
  QUANTITY DOUBLE PRECISION,
  MEMO VARCHAR(200),
  DETAILBILLFLOWID VARCHAR(20),
  REDETAILBILLFLOWID VARCHAR(20),
  USER_NAME1 VARCHAR(50),
  USER_NAME2 VARCHAR(50),
  USER_NAME3 VARCHAR(50),
  USER_NAME4 VARCHAR(50),
  USER_NAME5 VARCHAR(50),
  UNITID VARCHAR(20),
  UNITQTY DOUBLE PRECISION,
  STOREID VARCHAR(20),
{end}
  PRIMARY KEY (BILLID, ITEMNO),
  FOREIGN KEY (BILLID) REFERENCES {MASTER} (BILLID) ON DELETE CASCADE
)
----------ENDFLAG
CREATE INDEX IX_{MASTER}_CODE ON {MASTER} (CODE)
----------ENDFLAG
CREATE INDEX IX_{MASTER}_YYYYMM ON {MASTER} (YYYYMM)
----------ENDFLAG
CREATE INDEX IX_{LINE}_ITEMNO ON {LINE} (ITEMNO)
----------ENDFLAG
{end}
-- engine: postgres
CREATE OR REPLACE FUNCTION kx_line_quantity() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' OR NEW.unitqty IS DISTINCT FROM OLD.unitqty OR NEW.unitid IS DISTINCT FROM OLD.unitid
     OR NEW.goodsid IS DISTINCT FROM OLD.goodsid THEN
    NEW.quantity := COALESCE(NEW.unitqty * (SELECT u.rate FROM goodsunit u WHERE u.unitid = NEW.unitid
                                            AND u.goodsid = NEW.goodsid LIMIT 1), NEW.quantity);
  END IF;
  RETURN NEW;
END $$
----------ENDFLAG
-- data: business
-- Bills whose lines changed in the running transaction, to be summed when it commits (PostgreSQL; SQLite
-- adds each line as it comes, and the table stays empty there).
CREATE TABLE BILLSUMPENDING (
  MASTERTABLE VARCHAR(30) NOT NULL,
  BILLID VARCHAR(30) NOT NULL,
  DETAILTABLE VARCHAR(30) NOT NULL,
  SIGN INTEGER NOT NULL,
  PRIMARY KEY (MASTERTABLE, BILLID)
)
----------ENDFLAG
-- engine: postgres
CREATE OR REPLACE FUNCTION kx_bill_sumamt_apply() RETURNS trigger LANGUAGE plpgsql AS $$
-- The bill's total: each line's amount to the cent, read as a person reads it (fifteen significant digits
-- below 10^12, its shortest decimal above, as the ledger's money rounding does), added exactly. An order's
-- count of open lines is taken again with it.
BEGIN
  EXECUTE format('UPDATE %I SET sumamt = CAST(%s * COALESCE((SELECT SUM(ROUND(CASE WHEN ABS(taxamt) < 1e12 THEN CAST(taxamt AS NUMERIC) '
                 'ELSE CAST(CAST(taxamt AS TEXT) AS NUMERIC) END, 2)) FROM %I WHERE billid = $1), 0) AS DOUBLE PRECISION)%s WHERE billid = $1',
                 NEW.mastertable, NEW.sign, NEW.detailtable,
                 CASE WHEN NEW.mastertable IN ({each kind with open}{if not first}, {end}'{master}'{end})
                      THEN format(', openlines = (SELECT COUNT(*) FROM %I WHERE billid = $1 AND unitqty <> COALESCE(wcqty, 0))', NEW.detailtable)
                      ELSE '' END) USING NEW.billid;
  DELETE FROM billsumpending WHERE mastertable = NEW.mastertable AND billid = NEW.billid;
  RETURN NULL;
END $$
----------ENDFLAG
-- engine: postgres
CREATE CONSTRAINT TRIGGER BILLSUMPENDING_SUM AFTER INSERT ON BILLSUMPENDING DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION kx_bill_sumamt_apply()
----------ENDFLAG
-- engine: postgres
CREATE OR REPLACE FUNCTION kx_bill_sumamt() RETURNS trigger LANGUAGE plpgsql AS $$
-- A changed line marks its bill; the bill's total is summed once, when the transaction commits (see
-- kx_bill_sumamt_apply). Updating the master row for every line would leave a version of the row per
-- line in the one transaction, and each next update walks them all: saving would grow with the square
-- of the lines.
BEGIN
  IF TG_OP = 'UPDATE' AND NEW.billid IS NOT DISTINCT FROM OLD.billid AND NEW.taxamt IS NOT DISTINCT FROM OLD.taxamt THEN
    RETURN NULL;
  END IF;
  IF TG_OP <> 'INSERT' THEN
    INSERT INTO billsumpending (mastertable, billid, detailtable, sign) VALUES (TG_ARGV[0], OLD.billid, TG_TABLE_NAME, TG_ARGV[1]::integer)
      ON CONFLICT DO NOTHING;
  END IF;
  IF TG_OP <> 'DELETE' THEN
    INSERT INTO billsumpending (mastertable, billid, detailtable, sign) VALUES (TG_ARGV[0], NEW.billid, TG_TABLE_NAME, TG_ARGV[1]::integer)
      ON CONFLICT DO NOTHING;
  END IF;
  RETURN NULL;
END $$
----------ENDFLAG
-- engine: postgres
CREATE OR REPLACE FUNCTION kx_order_open_pending() RETURNS trigger LANGUAGE plpgsql AS $$
-- An order line that becomes open or executed in full marks its bill as a changed amount does: the bill's
-- count of open lines is taken again when the transaction commits.
BEGIN
  IF ((NEW.unitqty <> COALESCE(NEW.wcqty, 0)) IS TRUE) IS DISTINCT FROM ((OLD.unitqty <> COALESCE(OLD.wcqty, 0)) IS TRUE) THEN
    INSERT INTO billsumpending (mastertable, billid, detailtable, sign) VALUES (TG_ARGV[0], NEW.billid, TG_TABLE_NAME, 1)
      ON CONFLICT DO NOTHING;
  END IF;
  RETURN NULL;
END $$
----------ENDFLAG
-- engine: postgres
CREATE OR REPLACE FUNCTION kx_master_guard() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN
    IF OLD.flagpost = 1 THEN
      RAISE EXCEPTION '单据已经记帐，不能删除';
    END IF;
    RETURN OLD;
  END IF;
  IF OLD.flagpost = 1 AND NEW.flagpost = 1
     AND (to_jsonb(NEW) - ARRAY[{POSTED_MASTER_ARRAY}]) IS DISTINCT FROM (to_jsonb(OLD) - ARRAY[{POSTED_MASTER_ARRAY}]) THEN
    RAISE EXCEPTION '单据已经记帐，不能修改';
  END IF;
  RETURN NEW;
END $$
----------ENDFLAG
-- engine: postgres
CREATE OR REPLACE FUNCTION kx_line_guard() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  posted integer;
  -- What posting and the recompute write on a posted line; a table may name more after its master.
  allowed text[] := ARRAY[{POSTED_LINE_ARRAY}] || TG_ARGV[1:TG_NARGS];
BEGIN
  IF TG_OP = 'UPDATE' THEN
    IF (to_jsonb(NEW) - allowed) IS NOT DISTINCT FROM (to_jsonb(OLD) - allowed) THEN
      RETURN NEW;
    END IF;
  END IF;
  IF TG_OP <> 'INSERT' THEN
    EXECUTE format('SELECT flagpost FROM %I WHERE billid = $1', TG_ARGV[0]) INTO posted USING OLD.billid;
    IF posted = 1 THEN
      RAISE EXCEPTION '单据已经记帐，不能修改明细';
    END IF;
  END IF;
  IF TG_OP <> 'DELETE' THEN
    EXECUTE format('SELECT flagpost FROM %I WHERE billid = $1', TG_ARGV[0]) INTO posted USING NEW.billid;
    IF posted = 1 THEN
      RAISE EXCEPTION '单据已经记帐，不能修改明细';
    END IF;
    RETURN NEW;
  END IF;
  RETURN OLD;
END $$
----------ENDFLAG
{-- The triggers of each kind with a posted-bill guard, on both engines: the line's base quantity, the}
{-- guards (a posted bill's master and lines keep every column but for what posting writes: POSTED_MASTER}
{-- and POSTED_LINE of kinds.txt, and the kind's ALSO), the bill's total and an order's count of open lines.}
{each kind with guard}
{if quantity}
-- engine: postgres
CREATE TRIGGER {LINE}_A_QTY BEFORE INSERT OR UPDATE ON {LINE} FOR EACH ROW EXECUTE FUNCTION kx_line_quantity()
----------ENDFLAG
{end}
-- engine: postgres
CREATE TRIGGER {LINE}_B_GUARD BEFORE INSERT OR UPDATE OR DELETE ON {LINE} FOR EACH ROW EXECUTE FUNCTION kx_line_guard({GUARD_ARGS})
----------ENDFLAG
-- engine: postgres
CREATE TRIGGER {MASTER}_GUARD BEFORE UPDATE OR DELETE ON {MASTER} FOR EACH ROW EXECUTE FUNCTION kx_master_guard()
----------ENDFLAG
{if total}
-- engine: postgres
CREATE TRIGGER {LINE}_C_SUM AFTER INSERT OR DELETE OR UPDATE OF TAXAMT, BILLID ON {LINE} FOR EACH ROW EXECUTE FUNCTION kx_bill_sumamt('{master}', '{if return}-{end}1')
----------ENDFLAG
{end}
{if open}
-- engine: postgres
CREATE TRIGGER {LINE}_D_OPEN AFTER UPDATE OF UNITQTY, WCQTY ON {LINE} FOR EACH ROW EXECUTE FUNCTION kx_order_open_pending('{master}')
----------ENDFLAG
{end}
{if quantity}
-- engine: sqlite
CREATE TRIGGER {LINE}_QTYI AFTER INSERT ON {LINE} FOR EACH ROW BEGIN
  UPDATE {LINE} SET QUANTITY = COALESCE(NEW.UNITQTY * (SELECT U.RATE FROM GOODSUNIT U WHERE U.UNITID = NEW.UNITID AND U.GOODSID = NEW.GOODSID LIMIT 1), NEW.QUANTITY)
  WHERE BILLID = NEW.BILLID AND ITEMNO = NEW.ITEMNO;
END
----------ENDFLAG
-- engine: sqlite
CREATE TRIGGER {LINE}_QTYU AFTER UPDATE OF UNITQTY, UNITID, GOODSID ON {LINE} FOR EACH ROW BEGIN
  UPDATE {LINE} SET QUANTITY = COALESCE(NEW.UNITQTY * (SELECT U.RATE FROM GOODSUNIT U WHERE U.UNITID = NEW.UNITID AND U.GOODSID = NEW.GOODSID LIMIT 1), NEW.QUANTITY)
  WHERE BILLID = NEW.BILLID AND ITEMNO = NEW.ITEMNO;
END
----------ENDFLAG
{end}
-- engine: sqlite
CREATE TRIGGER {LINE}_GUARDI BEFORE INSERT ON {LINE} FOR EACH ROW WHEN (SELECT FLAGPOST FROM {MASTER} WHERE BILLID = NEW.BILLID) = 1 BEGIN
  SELECT RAISE(ABORT, '单据已经记帐，不能修改明细');
END
----------ENDFLAG
-- engine: sqlite
CREATE TRIGGER {LINE}_GUARDD BEFORE DELETE ON {LINE} FOR EACH ROW WHEN (SELECT FLAGPOST FROM {MASTER} WHERE BILLID = OLD.BILLID) = 1 BEGIN
  SELECT RAISE(ABORT, '单据已经记帐，不能修改明细');
END
----------ENDFLAG
-- engine: sqlite
CREATE TRIGGER {LINE}_GUARDU BEFORE UPDATE OF {GUARDED_LINE} ON {LINE} FOR EACH ROW
  WHEN ({GUARDED_LINE_CHANGED})
  AND ((SELECT FLAGPOST FROM {MASTER} WHERE BILLID = OLD.BILLID) = 1 OR (SELECT FLAGPOST FROM {MASTER} WHERE BILLID = NEW.BILLID) = 1) BEGIN
  SELECT RAISE(ABORT, '单据已经记帐，不能修改明细');
END
----------ENDFLAG
-- engine: sqlite
CREATE TRIGGER {MASTER}_GUARDU BEFORE UPDATE ON {MASTER} FOR EACH ROW
  WHEN OLD.FLAGPOST = 1 AND NEW.FLAGPOST = 1 AND ({GUARDED_MASTER_CHANGED}) BEGIN
  SELECT RAISE(ABORT, '单据已经记帐，不能修改');
END
----------ENDFLAG
-- engine: sqlite
CREATE TRIGGER {MASTER}_GUARDD BEFORE DELETE ON {MASTER} FOR EACH ROW WHEN OLD.FLAGPOST = 1 BEGIN
  SELECT RAISE(ABORT, '单据已经记帐，不能删除');
END
----------ENDFLAG
{if total}
-- engine: sqlite
-- A bill's total follows its lines one at a time (SQLite; PostgreSQL sums once at commit): each line's
-- amount to the cent is added when it comes, taken off when it goes, and both when it changes or moves to
-- another bill; a bill's first line starts the total from zero and its last line gone leaves zero.
CREATE TRIGGER {LINE}_SUMI AFTER INSERT ON {LINE} FOR EACH ROW BEGIN
  UPDATE {MASTER} SET SUMAMT = ((CASE WHEN EXISTS (SELECT 1 FROM {LINE} WHERE BILLID = NEW.BILLID AND ITEMNO <> NEW.ITEMNO) THEN ROUND(SUMAMT * 100) ELSE 0 END) {if return}-{else}+{end} (CASE WHEN ABS(COALESCE(NEW.TAXAMT, 0) * 100 - ROUND(COALESCE(NEW.TAXAMT, 0) * 100)) < 0.000001 THEN ROUND(COALESCE(NEW.TAXAMT, 0) * 100) ELSE ROUND(ROUND(NEW.TAXAMT, 2) * 100) END)) / 100.0
  WHERE BILLID = NEW.BILLID;
END
----------ENDFLAG
-- engine: sqlite
CREATE TRIGGER {LINE}_SUMD AFTER DELETE ON {LINE} FOR EACH ROW BEGIN
  UPDATE {MASTER} SET SUMAMT = (CASE WHEN EXISTS (SELECT 1 FROM {LINE} WHERE BILLID = OLD.BILLID) THEN ROUND(SUMAMT * 100) {if return}+{else}-{end} (CASE WHEN ABS(COALESCE(OLD.TAXAMT, 0) * 100 - ROUND(COALESCE(OLD.TAXAMT, 0) * 100)) < 0.000001 THEN ROUND(COALESCE(OLD.TAXAMT, 0) * 100) ELSE ROUND(ROUND(OLD.TAXAMT, 2) * 100) END) ELSE 0 END) / 100.0
  WHERE BILLID = OLD.BILLID;
END
----------ENDFLAG
-- engine: sqlite
CREATE TRIGGER {LINE}_SUMU AFTER UPDATE OF TAXAMT, BILLID ON {LINE} FOR EACH ROW
  WHEN NEW.TAXAMT IS NOT OLD.TAXAMT OR NEW.BILLID IS NOT OLD.BILLID BEGIN
  UPDATE {MASTER} SET SUMAMT = (CASE WHEN EXISTS (SELECT 1 FROM {LINE} WHERE BILLID = OLD.BILLID) THEN ROUND(SUMAMT * 100) {if return}+{else}-{end} (CASE WHEN ABS(COALESCE(OLD.TAXAMT, 0) * 100 - ROUND(COALESCE(OLD.TAXAMT, 0) * 100)) < 0.000001 THEN ROUND(COALESCE(OLD.TAXAMT, 0) * 100) ELSE ROUND(ROUND(OLD.TAXAMT, 2) * 100) END) ELSE 0 END) / 100.0
  WHERE BILLID = OLD.BILLID;
  UPDATE {MASTER} SET SUMAMT = ((CASE WHEN EXISTS (SELECT 1 FROM {LINE} WHERE BILLID = NEW.BILLID AND ITEMNO <> NEW.ITEMNO) THEN ROUND(SUMAMT * 100) ELSE 0 END) {if return}-{else}+{end} (CASE WHEN ABS(COALESCE(NEW.TAXAMT, 0) * 100 - ROUND(COALESCE(NEW.TAXAMT, 0) * 100)) < 0.000001 THEN ROUND(COALESCE(NEW.TAXAMT, 0) * 100) ELSE ROUND(ROUND(NEW.TAXAMT, 2) * 100) END)) / 100.0
  WHERE BILLID = NEW.BILLID;
END
----------ENDFLAG
{end}
{if open}
-- engine: sqlite
-- An order's count of open lines (not executed in full) follows its lines: one more for an open line that
-- comes, one less for one that goes, and both when a line opens, is executed in full or moves to another bill.
CREATE TRIGGER {LINE}_OPENI AFTER INSERT ON {LINE} FOR EACH ROW WHEN NEW.UNITQTY <> COALESCE(NEW.WCQTY, 0) BEGIN
  UPDATE {MASTER} SET OPENLINES = OPENLINES + 1 WHERE BILLID = NEW.BILLID;
END
----------ENDFLAG
-- engine: sqlite
CREATE TRIGGER {LINE}_OPEND AFTER DELETE ON {LINE} FOR EACH ROW WHEN OLD.UNITQTY <> COALESCE(OLD.WCQTY, 0) BEGIN
  UPDATE {MASTER} SET OPENLINES = OPENLINES - 1 WHERE BILLID = OLD.BILLID;
END
----------ENDFLAG
-- engine: sqlite
CREATE TRIGGER {LINE}_OPENU AFTER UPDATE OF UNITQTY, WCQTY, BILLID ON {LINE} FOR EACH ROW
  WHEN COALESCE(OLD.UNITQTY <> COALESCE(OLD.WCQTY, 0), 0) <> COALESCE(NEW.UNITQTY <> COALESCE(NEW.WCQTY, 0), 0) OR NEW.BILLID IS NOT OLD.BILLID BEGIN
  UPDATE {MASTER} SET OPENLINES = OPENLINES - 1 WHERE BILLID = OLD.BILLID AND OLD.UNITQTY <> COALESCE(OLD.WCQTY, 0);
  UPDATE {MASTER} SET OPENLINES = OPENLINES + 1 WHERE BILLID = NEW.BILLID AND NEW.UNITQTY <> COALESCE(NEW.WCQTY, 0);
END
----------ENDFLAG
{end}
{end}
CREATE VIEW VIEWBILL AS
{each kind with catalogue}
{if not first}UNION ALL {end}SELECT BILLID, BILLTYPE, CODE, BILLDATE, FLAGPOST, YYYYMM, '{MASTER}' AS TABLENAME FROM {MASTER}
{end}
----------ENDFLAG
