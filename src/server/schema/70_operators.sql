-- Operators can be stopped from logging in without losing their history.
ALTER TABLE USERS ADD DISABLED SMALLINT NOT NULL DEFAULT 0
----------ENDFLAG
