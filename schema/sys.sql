-- System database: stores, regions, store types, user groups, access rights and menus.

-- Regions that stores belong to
CREATE TABLE MAS_REGION (
  M_CODE        CHAR(6) NOT NULL,
  M_DESC        VARCHAR(40),
  M_ODESC       VARCHAR(40),
  M_UPDATE      TIMESTAMP,
  CONSTRAINT PK_MAS_REGION PRIMARY KEY (M_CODE)
);

-- Kinds of store (outlet, warehouse, franchise ...)
CREATE TABLE MAS_STORETYPE (
  M_CODE        CHAR(6) NOT NULL,
  M_DESC        VARCHAR(40),
  M_ODESC       VARCHAR(40),
  M_UPDATE      TIMESTAMP,
  CONSTRAINT PK_MAS_STORETYPE PRIMARY KEY (M_CODE)
);

-- Stores of the chain - M_CODE is the four-character store code used everywhere
CREATE TABLE MAS_STORE (
  M_CODE        CHAR(4) NOT NULL,
  M_DESC        VARCHAR(40),
  M_ODESC       VARCHAR(40),
  M_REGION      CHAR(6),
  M_TYPE        CHAR(6),
  M_DEFAULTPRICE CHAR(6),
  M_ADDRESS1    VARCHAR(60),
  M_ADDRESS2    VARCHAR(60),
  M_ADDRESS3    VARCHAR(60),
  M_PHONE       VARCHAR(20),
  M_FAX         VARCHAR(20),
  M_CONTACT     VARCHAR(40),
  M_ACTIVE      CHAR(1) DEFAULT 'T',
  M_UPDATE      TIMESTAMP,
  CONSTRAINT PK_MAS_STORE PRIMARY KEY (M_CODE)
);

-- User groups
CREATE TABLE MAS_USERGROUP (
  M_CODE        VARCHAR(10) NOT NULL,
  M_DESC        VARCHAR(40),
  M_ODESC       VARCHAR(40),
  M_UPDATE      TIMESTAMP,
  CONSTRAINT PK_MAS_USERGROUP PRIMARY KEY (M_CODE)
);

-- Access rights of a user group, one row per menu item
CREATE TABLE MAS_USERGROUPACCESS (
  M_CODE        VARCHAR(10) NOT NULL,
  M_MENU        VARCHAR(20) DEFAULT '' NOT NULL,
  M_ACCESS      CHAR(1) DEFAULT 'N',
  M_ADD         CHAR(1) DEFAULT 'N',
  M_EDIT        CHAR(1) DEFAULT 'N',
  M_DELETE      CHAR(1) DEFAULT 'N',
  M_PRINT       CHAR(1) DEFAULT 'N',
  CONSTRAINT PK_MAS_USERGROUPACCESS PRIMARY KEY (M_CODE, M_MENU)
);

-- Menu tree of the suite: first level, grouped by M_CODE
CREATE TABLE MAS_FILETYPE1 (
  M_CODE        VARCHAR(10) NOT NULL,
  M_SEQ         INTEGER NOT NULL,
  M_TYPE1       VARCHAR(20),
  M_DESC        VARCHAR(60),
  CONSTRAINT PK_MAS_FILETYPE1 PRIMARY KEY (M_CODE, M_SEQ)
);

-- Menu tree: second level, under a first-level M_TYPE1
CREATE TABLE MAS_FILETYPE2 (
  M_TYPE1       VARCHAR(20) NOT NULL,
  M_SEQ         INTEGER NOT NULL,
  M_TYPE2       VARCHAR(20),
  M_DESC        VARCHAR(60),
  CONSTRAINT PK_MAS_FILETYPE2 PRIMARY KEY (M_TYPE1, M_SEQ)
);

-- Menu tree: third level, under a second-level M_TYPE2
CREATE TABLE MAS_FILETYPE3 (
  M_TYPE2       VARCHAR(20) NOT NULL,
  M_SEQ         INTEGER NOT NULL,
  M_TYPE3       VARCHAR(20),
  M_DESC        VARCHAR(60),
  M_PROGRAM     VARCHAR(60),
  CONSTRAINT PK_MAS_FILETYPE3 PRIMARY KEY (M_TYPE2, M_SEQ)
);
