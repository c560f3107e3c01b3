-- Rows that ship in a new event database: the event types, the warning
-- channels and the warnings of the user "SYSTEM" for the channels without
-- receivers (sound and pop-up). There are no planned tasks.
--
-- How an event type is detected: the warning engine reads the status item
-- et_param as kind et_param_type (5 int, 9 float) and compares it by code
-- et_mask with et_value1. The comparison describes the state in which the
-- event does NOT hold: while it is true the event is re-armed; once armed, the
-- first value for which it is false warns the event. Each onset event and its
-- clearing event (+16) use complementary comparisons, so a value always arms
-- exactly one of the two and a change of state warns exactly one.
--
-- Status items: 548 output load (%), 549 battery capacity (%), 550 internal
-- temperature (degrees C), 552 runtime left (s), 560 mains failed, 561
-- battery low, 562 on bypass, 563 UPS failed, 565 self-test running, 566 UPS
-- shutdown active, 568 disconnected (the indications are 1 while the
-- condition holds). The runtime events compare with the user's minutes
-- (CRISIS isruntimemin) and hold only while the mains have failed.
-- Codes: 1 v<=a, 2 v<a, 3 v>=a, 4 v>a, 5 v<>a.
-- Levels: 0 general, 1 warning, 2 severe.

INSERT INTO T_Event_Type (et_id, et_desc, et_level, et_mask, et_param, et_param_type, et_value1, et_value2) VALUES
    (1057, 'Battery Voltage Low', 2, 5, 561, 5, 1, 0),
    (1058, 'AC Fail', 1, 5, 560, 5, 1, 0),
    (1060, 'UPS Will Turn Off', 2, 5, 566, 5, 1, 0),
    (1061, 'Bypass active', 1, 5, 562, 5, 1, 0),
    (1062, 'Overheat', 1, 1, 550, 9, 65, 0),
    (1063, 'Overload', 1, 1, 548, 9, 100, 0),
    (1064, 'UPS Fail', 2, 5, 563, 5, 1, 0),
    (1065, 'UPS Disconnected', 1, 5, 568, 5, 1, 0),
    (1066, 'Testing', 0, 5, 565, 5, 1, 0),
    (1067, 'Battery Capacity Low', 1, 3, 549, 9, 50, 0),
    (1068, 'Runtime Low', 2, 3, 552, 5, 300, 0),
    (1073, 'Battery Voltage Normal', 0, 5, 561, 5, 0, 0),
    (1074, 'AC Normal', 0, 5, 560, 5, 0, 0),
    (1076, 'UPS Turn Off Cancelled', 0, 5, 566, 5, 0, 0),
    (1077, 'Bypass Normal', 0, 5, 562, 5, 0, 0),
    (1078, 'Temperature Normal', 0, 4, 550, 9, 65, 0),
    (1079, 'Load Normal', 0, 4, 548, 9, 100, 0),
    (1080, 'UPS Normal', 0, 5, 563, 5, 0, 0),
    (1081, 'UPS Connected', 0, 5, 568, 5, 0, 0),
    (1082, 'Not Testing', 0, 5, 565, 5, 0, 0),
    (1083, 'Battery Capacity Normal', 0, 2, 549, 9, 50, 0),
    (1084, 'Runtime Normal', 0, 2, 552, 5, 300, 0);

INSERT INTO T_Warn_Type (wt_id, wt_desc) VALUES
    (1, 'BP Pager'),
    (2, 'SMS'),
    (3, 'Email'),
    (4, 'Speaker'),
    (5, 'NT Message'),
    (6, 'Window Information'),
    (7, 'Voice'),
    (8, 'Webhook'),
    (9, 'Command');

-- Sound channel (4): the default sound file of each event, as the settings
-- file's defaults name them; empty texts are a single space, as the receiver
-- dialogs store them. Receiver number 0 keeps the dialogs' numbers from 1.
INSERT INTO T_WarnDef (et_id, wt_id, wd_user, wd_target, wd_desc, wd_memo, wd_userid, wd_active) VALUES
    (1057, 4, 'SYSTEM', ' ', 'batlowfaile.wav', ' ', 0, 1),
    (1058, 4, 'SYSTEM', ' ', 'utilfail.wav', ' ', 0, 1),
    (1060, 4, 'SYSTEM', ' ', 'closeups.wav', ' ', 0, 1),
    (1061, 4, 'SYSTEM', ' ', 'bypass.wav', ' ', 0, 1),
    (1062, 4, 'SYSTEM', ' ', 'tempfaile.wav', ' ', 0, 1),
    (1063, 4, 'SYSTEM', ' ', 'overload.wav', ' ', 0, 1),
    (1064, 4, 'SYSTEM', ' ', 'upsfailed.wav', ' ', 0, 1),
    (1065, 4, 'SYSTEM', ' ', 'disconnect.wav', ' ', 0, 1),
    (1066, 4, 'SYSTEM', ' ', 'testing.wav', ' ', 0, 1),
    (1073, 4, 'SYSTEM', ' ', 'batlowsucce.wav', ' ', 0, 1),
    (1074, 4, 'SYSTEM', ' ', 'utilsucce.wav', ' ', 0, 1),
    (1076, 4, 'SYSTEM', ' ', 'nocloseups.wav', ' ', 0, 1),
    (1077, 4, 'SYSTEM', ' ', 'nobypass.wav', ' ', 0, 1),
    (1078, 4, 'SYSTEM', ' ', 'tempsucce.wav', ' ', 0, 1),
    (1079, 4, 'SYSTEM', ' ', 'nooverload.wav', ' ', 0, 1),
    (1080, 4, 'SYSTEM', ' ', 'upssucce.wav', ' ', 0, 1),
    (1081, 4, 'SYSTEM', ' ', 'connect.wav', ' ', 0, 1),
    (1082, 4, 'SYSTEM', ' ', 'testover.wav', ' ', 0, 1);

-- Pop-up channel (6): the target is the row's level (0 information,
-- 1 warning, 2 error, the event's level), the text the event's name.
INSERT INTO T_WarnDef (et_id, wt_id, wd_user, wd_target, wd_desc, wd_memo, wd_userid, wd_active) VALUES
    (1057, 6, 'SYSTEM', '2', 'Battery Voltage Low', ' ', 0, 1),
    (1058, 6, 'SYSTEM', '1', 'AC Fail', ' ', 0, 1),
    (1060, 6, 'SYSTEM', '2', 'UPS Will Turn Off', ' ', 0, 1),
    (1061, 6, 'SYSTEM', '1', 'Bypass active', ' ', 0, 1),
    (1062, 6, 'SYSTEM', '1', 'Overheat', ' ', 0, 1),
    (1063, 6, 'SYSTEM', '1', 'Overload', ' ', 0, 1),
    (1064, 6, 'SYSTEM', '2', 'UPS Fail', ' ', 0, 1),
    (1065, 6, 'SYSTEM', '1', 'UPS Disconnected', ' ', 0, 1),
    (1066, 6, 'SYSTEM', '0', 'Testing', ' ', 0, 1),
    (1067, 6, 'SYSTEM', '1', 'Battery Capacity Low', ' ', 0, 1),
    (1068, 6, 'SYSTEM', '2', 'Runtime Low', ' ', 0, 1),
    (1073, 6, 'SYSTEM', '0', 'Battery Voltage Normal', ' ', 0, 1),
    (1074, 6, 'SYSTEM', '0', 'AC Normal', ' ', 0, 1),
    (1076, 6, 'SYSTEM', '0', 'UPS Turn Off Cancelled', ' ', 0, 1),
    (1077, 6, 'SYSTEM', '0', 'Bypass Normal', ' ', 0, 1),
    (1078, 6, 'SYSTEM', '0', 'Temperature Normal', ' ', 0, 1),
    (1079, 6, 'SYSTEM', '0', 'Load Normal', ' ', 0, 1),
    (1080, 6, 'SYSTEM', '0', 'UPS Normal', ' ', 0, 1),
    (1081, 6, 'SYSTEM', '0', 'UPS Connected', ' ', 0, 1),
    (1082, 6, 'SYSTEM', '0', 'Not Testing', ' ', 0, 1),
    (1083, 6, 'SYSTEM', '0', 'Battery Capacity Normal', ' ', 0, 1),
    (1084, 6, 'SYSTEM', '0', 'Runtime Normal', ' ', 0, 1);
