-- From version 6.2: operators can be stopped from logging in.
ALTER TABLE USERS ADD DISABLED SMALLINT NOT NULL DEFAULT 0
----------ENDFLAG
UPDATE ACCINFO SET VERSION = '6.3' WHERE GUID = '0001'
----------ENDFLAG
