-- data: business
-- The unit price of every line of the posted purchase receipts and sales deliveries, with the party and
-- date of its bill: the last price of a goods and unit (to one party, or to any) is the first row of an
-- index, however long the history. Kept by the bills themselves: posting a bill (FLAGPOST becoming 1)
-- adds its lines, taking it back removes them. Posted bills cannot change, so the rows stay true.
CREATE TABLE PRICEHISTORY (
  TABLENAME VARCHAR(30) NOT NULL,
  BILLID VARCHAR(30) NOT NULL,
  ITEMNO VARCHAR(30) NOT NULL,
  PARTYID VARCHAR(20),
  GOODSID VARCHAR(20) NOT NULL,
  UNITID VARCHAR(20) NOT NULL,
  BILLDATE DATE,
  UNITPRICE DOUBLE PRECISION,
  PRIMARY KEY (TABLENAME, BILLID, ITEMNO)
)
----------ENDFLAG
-- engine: postgres
-- A party's prices lead with the party: a bill has one, so posting it writes its lines into that party's
-- few pages of the index rather than into a page of every goods' history.
CREATE INDEX IX_PRICEHISTORY_BYPARTY ON PRICEHISTORY (TABLENAME, PARTYID, GOODSID, UNITID, BILLDATE, BILLID, ITEMNO)
----------ENDFLAG
-- engine: postgres
CREATE INDEX IX_PRICEHISTORY_GOODS ON PRICEHISTORY (TABLENAME, GOODSID, UNITID, BILLDATE, BILLID, ITEMNO)
----------ENDFLAG
-- engine: sqlite
-- One index, party first, for both prices, carrying the price: a party's last price is its first row for
-- the party, goods and unit; the last price to anyone the latest of each party's first rows, one seek a
-- party. A bill has one party, so posting it writes its lines into that party's stretch of the index, a
-- few hundred pages however long the history, where a goods-first index takes a page of every goods'
-- history per line, and splits those pages the more often for the width of its rows.
CREATE INDEX IX_PRICEHISTORY_PARTYPRICE ON PRICEHISTORY (TABLENAME, PARTYID, GOODSID, UNITID, BILLDATE, BILLID, ITEMNO, UNITPRICE)
----------ENDFLAG
-- engine: postgres
CREATE OR REPLACE FUNCTION kx_price_history() RETURNS trigger LANGUAGE plpgsql AS $$
-- TG_ARGV: the master table's name as the history keeps it, the detail table, the party column.
DECLARE party text;
BEGIN
  IF NEW.flagpost = 1 THEN
    party := to_jsonb(NEW) ->> TG_ARGV[2];
    EXECUTE format('INSERT INTO pricehistory (tablename, billid, itemno, partyid, goodsid, unitid, billdate, unitprice) '
                   'SELECT $1, d.billid, d.itemno, $2, d.goodsid, d.unitid, $3, d.unitprice FROM %I d '
                   'WHERE d.billid = $4 AND d.goodsid IS NOT NULL AND d.unitid IS NOT NULL', TG_ARGV[1])
      USING TG_ARGV[0], party, NEW.billdate, NEW.billid;
  ELSIF OLD.flagpost = 1 THEN
    DELETE FROM pricehistory WHERE tablename = TG_ARGV[0] AND billid = OLD.billid;
  END IF;
  RETURN NULL;
END $$
----------ENDFLAG
{-- for each kind with "price" in kinds.txt, its party as the PARTY there}
{each kind with price}
-- engine: postgres
CREATE TRIGGER {MASTER}_PRICE AFTER UPDATE OF FLAGPOST ON {MASTER} FOR EACH ROW
  WHEN (OLD.FLAGPOST IS DISTINCT FROM NEW.FLAGPOST AND (OLD.FLAGPOST = 1 OR NEW.FLAGPOST = 1))
  EXECUTE FUNCTION kx_price_history('{MASTER}', '{line}', '{party}id')
----------ENDFLAG
-- engine: sqlite
CREATE TRIGGER {MASTER}_PRICEP AFTER UPDATE OF FLAGPOST ON {MASTER} FOR EACH ROW
  WHEN NEW.FLAGPOST = 1 AND OLD.FLAGPOST IS NOT 1 BEGIN
  INSERT INTO PRICEHISTORY (TABLENAME, BILLID, ITEMNO, PARTYID, GOODSID, UNITID, BILLDATE, UNITPRICE)
  SELECT '{MASTER}', D.BILLID, D.ITEMNO, NEW.{PARTY}ID, D.GOODSID, D.UNITID, NEW.BILLDATE, D.UNITPRICE FROM {LINE} D
  WHERE D.BILLID = NEW.BILLID AND D.GOODSID IS NOT NULL AND D.UNITID IS NOT NULL;
END
----------ENDFLAG
-- engine: sqlite
CREATE TRIGGER {MASTER}_PRICEU AFTER UPDATE OF FLAGPOST ON {MASTER} FOR EACH ROW
  WHEN OLD.FLAGPOST = 1 AND NEW.FLAGPOST IS NOT 1 BEGIN
  DELETE FROM PRICEHISTORY WHERE TABLENAME = '{MASTER}' AND BILLID = OLD.BILLID;
END
----------ENDFLAG
{end}
