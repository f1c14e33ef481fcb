-- engine: postgres
-- A closed month takes no more bills: saving a new bill whose period is before the account set's current
-- period, or moving a bill into such a period, is refused inside the saving transaction, whatever window
-- or workstation sends it (a window opened before another workstation closed the month still holds the
-- old period). A closed month holds no unposted bill to change (closing needs them all posted); posting
-- and unposting are judged by the ledger; a posted bill is already kept read-only.
-- PostgreSQL reads the period row with a shared lock, so a save waits for a closing under way and then
-- sees the new period.
CREATE OR REPLACE FUNCTION kx_closed_month_guard() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE cur varchar(20);
BEGIN
  IF TG_OP = 'UPDATE' AND NEW.yyyymm IS NOT DISTINCT FROM OLD.yyyymm THEN
    RETURN NEW;
  END IF;
  SELECT TRIM(optionvalue) INTO cur FROM accoptions WHERE UPPER(optionname) = 'YYYYMM' FOR SHARE;
  IF cur IS NOT NULL AND NEW.yyyymm < cur THEN
    RAISE EXCEPTION '单据所在的会计期间已经结帐，不能保存单据，请重新进入系统';
  END IF;
  RETURN NEW;
END $$
----------ENDFLAG
{-- every bill of the catalogue (the kinds with "catalogue" in kinds.txt), on both engines}
{each kind with catalogue}
-- engine: postgres
CREATE TRIGGER {MASTER}_PERIOD BEFORE INSERT OR UPDATE OF YYYYMM ON {MASTER} FOR EACH ROW EXECUTE FUNCTION kx_closed_month_guard()
----------ENDFLAG
-- engine: sqlite
CREATE TRIGGER {MASTER}_PERIODI BEFORE INSERT ON {MASTER} FOR EACH ROW
  WHEN NEW.YYYYMM < (SELECT TRIM(OPTIONVALUE) FROM ACCOPTIONS WHERE UPPER(OPTIONNAME) = 'YYYYMM') BEGIN
  SELECT RAISE(ABORT, '单据所在的会计期间已经结帐，不能保存单据，请重新进入系统');
END
----------ENDFLAG
-- engine: sqlite
CREATE TRIGGER {MASTER}_PERIODU BEFORE UPDATE OF YYYYMM ON {MASTER} FOR EACH ROW
  WHEN NEW.YYYYMM IS NOT OLD.YYYYMM
  AND NEW.YYYYMM < (SELECT TRIM(OPTIONVALUE) FROM ACCOPTIONS WHERE UPPER(OPTIONNAME) = 'YYYYMM') BEGIN
  SELECT RAISE(ABORT, '单据所在的会计期间已经结帐，不能保存单据，请重新进入系统');
END
----------ENDFLAG
{end}
