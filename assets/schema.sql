CREATE TABLE IF NOT EXISTS "device" (
    "name" TEXT,
    "type" TEXT,
    "sn" TEXT,
    "id" TEXT,
    "pass" TEXT,
    "server" TEXT,
    "tn" INTEGER,
    "ver" INTEGER,
    "version" TEXT,
    "old_name" TEXT,
    "notes" TEXT,
    "autodownload" INTEGER,
    "comport" TEXT,
    "timestamp" INTEGER PRIMARY KEY
);

CREATE TABLE IF NOT EXISTS "pointlabel" (
    "text" TEXT,
    "whichAxis" INTEGER,
    "curveNum" INTEGER,
    "pointX" DOUBLE,
    "pointY" DOUBLE,
    "scaledX" DOUBLE,
    "scaledY" DOUBLE
);

CREATE TABLE IF NOT EXISTS "axis" (
    "max" DOUBLE,
    "min" DOUBLE,
    "color" TEXT,
    "type" INTEGER,
    "showaxis" INTEGER
);

CREATE TABLE IF NOT EXISTS "trait" (
    "hasMaxStream" INTEGER,
    "has35VExcitation" INTEGER,
    "hasPCBTestButton" INTEGER,
    "hasGSMRadio" INTEGER,
    "valid" INTEGER,
    "timestamp" INTEGER PRIMARY KEY
);

CREATE TABLE IF NOT EXISTS "measurement" (
    "wake" INTEGER,
    "padc" INTEGER,
    "timestamp" INTEGER PRIMARY KEY
);

CREATE TABLE IF NOT EXISTS "msradio" (
    "rmode" TEXT,
    "rch" INTEGER,
    "rsch" INTEGER,
    "rver" TEXT,
    "timestamp" INTEGER PRIMARY KEY
);

CREATE TABLE IF NOT EXISTS "location" (
    "site" TEXT,
    "longitude_degree" INTEGER,
    "longitude_minute" TEXT,
    "longitude_second" TEXT,
    "longitude_hemisphere" TEXT,
    "latitude_degree" INTEGER,
    "latitude_minute" TEXT,
    "latitude_second" TEXT,
    "latitude_hemisphere" TEXT
);

CREATE TABLE IF NOT EXISTS "status" (
    "time" INTEGER,
    "batt" INTEGER,
    "rssi" INTEGER,
    "error" TEXT,
    "fwOK" INTEGER,
    "eClock" INTEGER,
    "eReset" INTEGER,
    "eSensor" INTEGER,
    "eMemory" INTEGER,
    "timestamp" INTEGER PRIMARY KEY
);

CREATE TABLE IF NOT EXISTS "data" (
    "datatype" TEXT,
    "scans" INTEGER,
    "start" INTEGER,
    "stop" INTEGER,
    "rid" INTEGER,
    "unparsed" TEXT,
    "parsed" TEXT,
    "timestamp" INTEGER PRIMARY KEY
);

CREATE TABLE IF NOT EXISTS "ports" (
    "portNum" INTEGER,
    "sensorID" INTEGER,
    "sensorName" TEXT,
    "label" TEXT,
    "depth" INTEGER,
    "timestamp" INTEGER
);

CREATE TABLE IF NOT EXISTS "plotsettings" (
    "shadow" INTEGER,
    "legendname" TEXT,
    "tracecolor" TEXT,
    "tracesize" TEXT,
    "datamarker" TEXT,
    "port" INTEGER,
    "measurement" INTEGER,
    "vport" INTEGER,
    PRIMARY KEY (port, measurement)
);

CREATE TABLE IF NOT EXISTS "calibrations" (
    "soil" TEXT,
    "A" DOUBLE,
    "B" DOUBLE,
    "C" DOUBLE,
    "D" DOUBLE,
    "E" DOUBLE,
    "F" DOUBLE,
    "ddp" DOUBLE,
    "soiltexture" TEXT,
    "fieldcapacity" DOUBLE,
    "wiltingpoint" DOUBLE,
    "tbase" DOUBLE,
    "interval" DOUBLE,
    "autowp" INTEGER,
    "port" INTEGER,
    "vport" INTEGER,
    "timestamp" INTEGER,
    "type" INTEGER,
    "flow_quantity" INTEGER,
    "flow_type" TEXT,
    "gdd_start" INTEGER,
    PRIMARY KEY (port, type, timestamp)
);

CREATE TABLE IF NOT EXISTS "raw" (
    "time" INTEGER PRIMARY KEY,
    "ch1" INTEGER,
    "ch2" INTEGER,
    "ch3" INTEGER,
    "ch4" INTEGER,
    "ch5" INTEGER,
    "displaytime" INTEGER
);

CREATE TABLE IF NOT EXISTS "cooked" (
    "port" INTEGER,
    "type" INTEGER,
    "time" INTEGER,
    "displaytime" INTEGER,
    "data" DOUBLE,
    "chopped" INTEGER,
    "mask" INTEGER,
    "valid" INTEGER,
    PRIMARY KEY (port, type, time)
);

CREATE TABLE IF NOT EXISTS "derived" (
    "measurement" INTEGER,
    "vport" INTEGER,
    "timestamp" INTEGER
);

CREATE TABLE IF NOT EXISTS "dependencies" (
    "sourceMeasurement" INTEGER,
    "sourcePortNum" INTEGER,
    "vport" INTEGER
);

CREATE TABLE IF NOT EXISTS "targetrange" (
    "pos" INTEGER,
    "measurement" TEXT,
    "start" INTEGER,
    "end" INTEGER,
    "upper" DOUBLE,
    "lower" DOUBLE,
    "color" TEXT,
    "name" TEXT
);

CREATE TABLE IF NOT EXISTS "hiddentimes" (
    "timestamp" INTEGER
);

CREATE TABLE IF NOT EXISTS "external" (
    "outputID" INTEGER,
    "portNum" INTEGER,
    "loggerPath" TEXT,
    "timestamp" INTEGER
);

CREATE TABLE IF NOT EXISTS "sessions" (
    "timestamp" INTEGER PRIMARY KEY,
    "rssi" INTEGER,
    "attempts" INTEGER
);

CREATE TABLE IF NOT EXISTS "cellradio" (
    "ReportModeEnabled" INTEGER,
    "rt1200to1259AM" INTEGER,
    "rt100to159AM" INTEGER,
    "rt200to259AM" INTEGER,
    "rt300to359AM" INTEGER,
    "rt400to459AM" INTEGER,
    "rt500to559AM" INTEGER,
    "rt600to659AM" INTEGER,
    "rt700to759AM" INTEGER,
    "rt800to859AM" INTEGER,
    "rt900to959AM" INTEGER,
    "rt1000to1059AM" INTEGER,
    "rt1100to1159AM" INTEGER,
    "rt1200to1259PM" INTEGER,
    "rt100to159PM" INTEGER,
    "rt200to259PM" INTEGER,
    "rt300to359PM" INTEGER,
    "rt400to459PM" INTEGER,
    "rt500to559PM" INTEGER,
    "rt600to659PM" INTEGER,
    "rt700to759PM" INTEGER,
    "rt800to859PM" INTEGER,
    "rt900to959PM" INTEGER,
    "rt1000to1059PM" INTEGER,
    "rt1100to1159PM" INTEGER
);

CREATE TABLE IF NOT EXISTS "gprs" (
    "eInit" INTEGER,
    "eNW" INTEGER,
    "eIP" INTEGER,
    "eXfer" INTEGER,
    "eReboot" INTEGER
);

CREATE TABLE IF NOT EXISTS "metadata" (
    "dbversion" INTEGER
);
