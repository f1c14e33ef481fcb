-- data: business
-- Period processing: what enabling and closing keep for each period, and what undoing a closing needs.
-- GOODSINIT (the ledger's) holds the opening stock of each period per goods and warehouse; these tables
-- add the goods' opening cost, the parties' opening balances and the closings done.
CREATE TABLE GOODSINITAPRICE (
  YYYYMM VARCHAR(6) NOT NULL,
  GOODSID VARCHAR(20) NOT NULL,
  APRICE DOUBLE PRECISION NOT NULL DEFAULT 0,
  PRIMARY KEY (YYYYMM, GOODSID)
)
----------ENDFLAG
-- Opening receivable (PARTYKIND 'C', per client) or payable (PARTYKIND 'V', per vendor) of a period.
CREATE TABLE PARTYINIT (
  YYYYMM VARCHAR(6) NOT NULL,
  PARTYKIND VARCHAR(1) NOT NULL,
  PARTYID VARCHAR(20) NOT NULL,
  AMOUNT DOUBLE PRECISION NOT NULL DEFAULT 0,
  PRIMARY KEY (YYYYMM, PARTYKIND, PARTYID)
)
----------ENDFLAG
-- One row per month-end closing: the period closed and the period it opened.
CREATE TABLE PERIODCLOSE (
  YYYYMM VARCHAR(6) NOT NULL PRIMARY KEY,
  NEXTYYYYMM VARCHAR(6) NOT NULL,
  CLOSETIME VARCHAR(19)
)
----------ENDFLAG
-- The values the closing's cost recompute replaced, so that undoing the closing puts them back.
-- WHAT: 'FLOWQ' (a stock-flow row: V1..V6 = INPRICE, INAMOUNT, OUTPRICE, OUTAMOUNT, EQTY, EAMOUNT; the end
-- price is put back as EAMOUNT over EQTY), 'FLOW' (written by earlier builds: V5 = EPRICE in place of EQTY),
-- 'LINE' (a bill line's APRICE in V1), 'BAL' (STOCKBALANCE: V1 QTY, V2 AMOUNT), 'GOODS' (GOODS.APRICE).
CREATE TABLE PERIODUNDO (
  YYYYMM VARCHAR(6) NOT NULL,
  SEQ INTEGER NOT NULL,
  WHAT VARCHAR(5) NOT NULL,
  TABLENAME VARCHAR(30),
  KEY1 VARCHAR(30),
  KEY2 VARCHAR(30),
  V1 DOUBLE PRECISION,
  V2 DOUBLE PRECISION,
  V3 DOUBLE PRECISION,
  V4 DOUBLE PRECISION,
  V5 DOUBLE PRECISION,
  V6 DOUBLE PRECISION,
  PRIMARY KEY (YYYYMM, SEQ)
)
----------ENDFLAG
CREATE INDEX IX_CLIENTBILLFLOW_YYYYMM ON CLIENTBILLFLOW (YYYYMM)
----------ENDFLAG
CREATE INDEX IX_VENDORBILLFLOW_YYYYMM ON VENDORBILLFLOW (YYYYMM)
----------ENDFLAG
-- The stock flows of a period, bill kind by bill kind (the recompute); any read of one period starts here.
CREATE INDEX IX_DETAILBILLFLOW_PERIOD ON DETAILBILLFLOW (YYYYMM, TABLENAME, ID)
----------ENDFLAG
