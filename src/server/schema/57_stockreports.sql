-- What the stock reports read the stock-flow rows by: the date of a range over every goods, and one
-- goods' rows by period and by date, so that a report reads the periods it shows and not the history
-- behind them.
-- The date index carries the period and the kind, so a report tests which rows a kept balance holds on
-- its entries and reads only the rows that pass.
CREATE INDEX IX_DETAILBILLFLOW_DATEPERIOD ON DETAILBILLFLOW (BILLDATE, YYYYMM, BILLTYPE)
----------ENDFLAG
-- engine: postgres
CREATE INDEX IX_DETAILBILLFLOW_GOODSPERIOD ON DETAILBILLFLOW (GOODSID, YYYYMM)
----------ENDFLAG
-- engine: postgres
-- Each goods' rows in date and posting order, so the stock ledger reads its lines in the order it lists
-- them and stops after a page.
CREATE INDEX IX_DETAILBILLFLOW_GOODSDATEID ON DETAILBILLFLOW (GOODSID, BILLDATE, ID)
----------ENDFLAG
-- engine: sqlite
-- The same order, carrying what the stock summary sums and tests of each row: the embedded engine sums a
-- long history goods by goods from the index alone, where it would look every row up in the table (the
-- server reads the table in parallel instead). A posting writes the one entry either way.
CREATE INDEX IX_DETAILBILLFLOW_GOODSDATEFIGURES ON DETAILBILLFLOW (GOODSID, BILLDATE, ID, YYYYMM, BILLTYPE, STOREID, INQTY, INAMOUNT,
  OUTQTY, OUTAMOUNT)
----------ENDFLAG
-- engine: sqlite
-- The first date each period holds, a probe per period: a read of the periods from a kept balance on, for
-- the goods listed, reads the goods' date index from the first of those dates, and not every row of a
-- goods' history. The embedded engine keeps no other index leading with the goods: a posting writes one
-- page of each goods' history per line for each such index, where it writes this one's entries together.
-- A goods' rows in one warehouse are read from the goods' date index, which carries the warehouse.
CREATE INDEX IX_DETAILBILLFLOW_PERIODDATE ON DETAILBILLFLOW (YYYYMM, BILLDATE)
----------ENDFLAG
-- A period's postings in the order they were made, for the posting-order report's pages.
CREATE INDEX IX_POSTLOG_PERIOD ON POSTLOG (YYYYMM, ID)
----------ENDFLAG
