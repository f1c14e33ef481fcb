-- Indexes for the find dialog's conditions: the party, the date and the employee of a bill, and the goods
-- of its lines (the conditions on goods look up the lines by goods, then the bills by key). An order's party
-- index goes on in the order its line lists read the bills: date, number, key; so does the party's index of
-- deliveries, receipts and their returns, with date and number.
{each kind with find}
{if not template}
CREATE INDEX IX_{MASTER}_VENDOR{if VENDOR}DATE ON {MASTER} (VENDORID, BILLDATE, CODE{if open}, BILLID{end}){else}ID ON {MASTER} (VENDORID){end}
----------ENDFLAG
CREATE INDEX IX_{MASTER}_CLIENT{if CLIENT}DATE ON {MASTER} (CLIENTID, BILLDATE, CODE{if open}, BILLID{end}){else}ID ON {MASTER} (CLIENTID){end}
----------ENDFLAG
{end}
{if not PARTY}
CREATE INDEX IX_{MASTER}_BILLDATE ON {MASTER} (BILLDATE)
----------ENDFLAG
{end}
CREATE INDEX IX_{MASTER}_EMPID ON {MASTER} (EMPID)
----------ENDFLAG
{-- A bill template's master holds the goods it is for.}
{if template}
CREATE INDEX IX_{MASTER}_GOODSID ON {MASTER} (GOODSID)
----------ENDFLAG
{end}
CREATE INDEX IX_{LINE}_GOODSID ON {LINE} (GOODSID)
----------ENDFLAG
{end}
