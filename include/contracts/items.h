// The item ids of the message channels: every status value, setting, command
// and notification that the programs exchange, by name. This is the one place
// where item ids are written as numbers; everything else uses these names.
//
// Unless said otherwise an id belongs to the main channel "Global\\Ampwarden".
// Settings items are named after the settings-file key that holds them (see
// ovapi/settingstable.h for section, type and write-back command).
#pragma once

#include "contracts/wintypes.h"

// --- Status published by the UPS communication module -----------------------

inline constexpr UINT kItemInputVoltage = 544;         // float, V
inline constexpr UINT kItemInputFrequency = 545;       // float, Hz
inline constexpr UINT kItemOutputVoltage = 546;        // float, V
inline constexpr UINT kItemOutputFrequency = 547;      // float, Hz
inline constexpr UINT kItemOutputLoad = 548;           // float, percent
inline constexpr UINT kItemBatteryCapacity = 549;      // float, percent
inline constexpr UINT kItemInternalTemperature = 550;  // float, degrees Celsius
inline constexpr UINT kItemBatteryVoltage = 551;       // int
// int, seconds the battery lasts at the present load, where the UPS reports
// it or the UPS module estimates it from the charge and the load; and which
// of these it is.
inline constexpr UINT kItemBatteryRuntime = 552;
inline constexpr UINT kItemBatteryRuntimeSource = 553;  // int, kRuntime* below
inline constexpr int kRuntimeMeasured = 0;              // reported by the UPS
inline constexpr int kRuntimeEstimatedSet = 1;          // the user's battery model
inline constexpr int kRuntimeEstimatedLearnt = 2;       // learnt from past discharges
// float, the seconds a full battery lasts at half load, learnt by the
// service from the discharges recorded in T_History (0: none yet); the UPS
// module estimates the runtime of a UPS that reports none from it.
inline constexpr UINT kItemBatteryModelLearnt = 554;

// Indications, int: 1 when the condition holds.
inline constexpr UINT kItemMainsFailed = 560;
inline constexpr UINT kItemBatteryLow = 561;
inline constexpr UINT kItemOnBypass = 562;
inline constexpr UINT kItemUpsFailed = 563;
inline constexpr UINT kItemUpsType = 564;  // 1: a UPS without bypass events
inline constexpr UINT kItemSelfTestRunning = 565;
inline constexpr UINT kItemUpsShutdownActive = 566;
inline constexpr UINT kItemBeeperOn = 567;
inline constexpr UINT kItemDisconnected = 568;  // 1 disconnected, 0 connected

// What NUT's ups.status carries beside the indications above, for the
// console's panel (int: 1 when the condition holds).
inline constexpr UINT kItemOverloaded = 569;
inline constexpr UINT kItemBoosting = 570;  // raising low mains to the output voltage
inline constexpr UINT kItemBucking = 571;   // lowering high mains
inline constexpr UINT kItemOutputOff = 572;
// int, the time of day (seconds after local midnight) at which the UPS
// turns its output off as it was told; -1 when no turn-off is pending.
inline constexpr UINT kItemTurnOffAt = 573;
// int, counts the good readings of the UPS (wrapping): sent with each one that
// changed something and at least once a second, so that a reader sees how old
// the last reading is even when nothing changed.
inline constexpr UINT kItemReadings = 574;
// int, 1 while the UPS asks for a new battery (NUT's RB). Only a USB
// power-device UPS and a remote UPS whose server says so can tell; a
// Megatec UPS has no such bit and always reads 0.
inline constexpr UINT kItemBatteryNeedsReplacement = 575;
// int, the service's heartbeat (wrapping count): sent once a second from the
// service's main loop while it monitors the UPS (when its watchdog pings are
// due), and from a helper while a shutdown sequence holds that loop. A
// service whose running marker is held but whose count stands still hangs.
inline constexpr UINT kItemServiceBeat = 576;

// Device information and ratings; the console only relays them to its window.
inline constexpr UINT kItemUpsMaker = 513;             // string
inline constexpr UINT kItemUpsModel = 514;             // string
inline constexpr UINT kItemUpsVersion = 515;           // string, firmware
inline constexpr UINT kItemRatedVoltage = 528;         // float, V
inline constexpr UINT kItemRatedCurrent = 529;         // float, A
inline constexpr UINT kItemRatedBatteryVoltage = 530;  // float, V
inline constexpr UINT kItemRatedFrequency = 531;       // float, Hz

// --- UPS module: commands, link test, network search ------------------------

inline constexpr UINT kItemAlert = 2;              // int, module -> console
inline constexpr UINT kItemPolarityChanged = 272;  // int 1, service -> module
inline constexpr UINT kItemCmdUpsSelfTest = 769;   // 8-byte buffer of four words
inline constexpr UINT kItemCmdUpsTurnOff = 770;    // int delay (s) or buffer
inline constexpr UINT kItemLinkTest = 771;         // int port code (5 for USB)
inline constexpr UINT kItemSearchResult = 772;     // string, one server found
inline constexpr UINT kItemSearchBroadcast = 773;  // int 1, search the network
inline constexpr UINT kItemSearchRange = 774;      // 8-byte buffer: from, to
inline constexpr UINT kItemLinkTestResult = 776;   // int, 0 connected
inline constexpr UINT kItemPortUnavailable = 777;  // port in use or missing
inline constexpr UINT kItemCmdUpsBeeper = 783;     // int 1: switch the beeper on or off

// The computers that this UPS feeds and that monitor it over the network
// (module's server): the shutdown sequence tells them to shut down (FSD)
// before the UPS turns off, and waits for them to leave.
inline constexpr UINT kItemCmdAnnounceFsd = 780;    // int 1 FSD from now on, 0 no more
inline constexpr UINT kItemMonitorsLoggedIn = 781;  // int, logged in now; module -> all
inline constexpr UINT kItemMonitorsList = 782;      // string, addresses by spaces, "+N" N more

// This computer as a secondary of another computer's UPS (link kind 2): right
// before its power-off request the shutdown sequence logs it out of that
// UPS's server, as NUT's upsmon does, so that the primary stops waiting for
// it; the module stays out (polls nothing) until told 0.
inline constexpr UINT kItemCmdLeaveUpsServer = 784;  // int 1 log out and stay out, 0 come back
inline constexpr UINT kItemLeftUpsServer = 785;  // int 1 logged out (or nothing to leave), 0 back

// --- Commands and notifications between the programs ------------------------

inline constexpr UINT kItemCmdReloadSchedules = 256;  // any value
inline constexpr UINT kItemSoundReload = 258;         // reload warning definitions
inline constexpr UINT kItemEventWarned = 259;         // int event id
// A crisis event whose condition the warning engine found on at its first
// look after starting, already warned before (by an earlier run): nobody is
// warned again and no event row is written, but the service counts it down.
inline constexpr UINT kItemCrisisOnAtStart = 271;     // int event id, engine -> service
inline constexpr UINT kItemCmdAbout = 775;            // console -> service
inline constexpr UINT kItemHelpChosen = 779;          // int 1, service -> console
inline constexpr UINT kItemShutdownRefused = 1084;    // int 1, agent -> service
inline constexpr UINT kItemCmdShowWarningLog = 1087;  // int 0, -> warning engine
inline constexpr UINT kItemCmdQuit = 2048;            // int 1

// Closing items: int 1, last in a group of settings; the service writes the
// group's keys back to the settings file.
inline constexpr UINT kItemCmdBaseSettings = 257;    // CONFIG link settings
inline constexpr UINT kItemCmdNetMsgSettings = 260;  // network message channel
inline constexpr UINT kItemCmdPopupSettings = 261;   // pop-up channel
inline constexpr UINT kItemCmdSoundSettings = 262;   // sound channel
inline constexpr UINT kItemCmdPagerSettings = 263;   // pager channel
inline constexpr UINT kItemCmdSmsSettings = 264;     // SMS channel
inline constexpr UINT kItemCmdEmailSettings = 265;   // e-mail channel
inline constexpr UINT kItemCmdVoiceSettings = 266;   // voice channel
inline constexpr UINT kItemCmdPowerSettings = 267;   // POWER shutdown options
inline constexpr UINT kItemCmdCrisisSettings = 268;  // CRISIS rules
inline constexpr UINT kItemCmdSignalSettings = 269;  // SIGNAL polarity
inline constexpr UINT kItemCmdRecordSettings = 270;  // RECORD history
// NETWORK: the protocol server's addresses and certificate, the remote
// link's TLS. The service writes them, then sends 257 so that the UPS module
// opens its link and server again with them.
inline constexpr UINT kItemCmdNetworkSettings = 273;
// Item 1024 (kItemIsStarPm) is its own closing item.

// Result of one warning delivery, warning engine -> session agent, sent in the
// order from, text, level, result, channel, then 1536 = 1.
inline constexpr UINT kItemWarnResult = 1536;         // int 1, closes the group
inline constexpr UINT kItemWarnResultLevel = 1537;    // short
inline constexpr UINT kItemWarnResultFrom = 1538;     // string
inline constexpr UINT kItemWarnResultText = 1539;     // string
inline constexpr UINT kItemWarnResultCode = 1540;     // BYTE
inline constexpr UINT kItemWarnResultChannel = 1541;  // BYTE

// Time of day (seconds after local midnight) at which the countdown of a
// crisis event began, service -> session agent.
inline constexpr UINT kItemCountdownStartBatteryLow = 1809;    // event 1057
inline constexpr UINT kItemCountdownStartMainsFailed = 1810;   // event 1058
inline constexpr UINT kItemCountdownStartUpsTurnOff = 1812;    // event 1060
inline constexpr UINT kItemCountdownStartBypass = 1813;        // event 1061
inline constexpr UINT kItemCountdownStartOverheat = 1814;      // event 1062
inline constexpr UINT kItemCountdownStartOverload = 1815;      // event 1063
inline constexpr UINT kItemCountdownStartUpsFailed = 1816;     // event 1064
inline constexpr UINT kItemCountdownStartDisconnected = 1817;  // event 1065
inline constexpr UINT kItemCountdownStartCapacityLow = 1818;   // event 1067
inline constexpr UINT kItemCountdownStartRuntimeLow = 1823;    // event 1068
// The crisis event whose countdown runs now, -1 when none, service ->
// session agent; sent with the owner's start time whenever the countdown
// starts or passes to another crisis, and when it is cancelled, so that an
// agent that starts later knows which of the stored start times counts.
inline constexpr UINT kItemCountdownOwner = 1819;  // int event id or -1

// One power-off or hibernation request of the shutdown sequence and its
// answer, service -> session agent: an 8-byte buffer (awservice/powerattempt.h).
inline constexpr UINT kItemPowerAttempt = 1820;
// Seconds left of the running countdown, service -> all: when it starts,
// every 10 s of it, and 0 when it runs out.
inline constexpr UINT kItemCountdownLeft = 1821;
// The step of the shutdown sequence now under way, service -> all: int, a
// ShutdownStep (awservice/shutdownsequence.h).
inline constexpr UINT kItemShutdownStep = 1822;

// --- Settings: CONFIG ------------------------------------------------------

inline constexpr UINT kItemIsStarPm = 1024;  // start the console at logon
inline constexpr UINT kItemLink = 1025;      // 1 local USB, 2 remote, 3 serial/auto
inline constexpr UINT kItemComm = 1026;      // 300 automatic, 301 USB, n COMn
inline constexpr UINT kItemBaud = 1027;
inline constexpr UINT kItemIp = 1028;  // string, remote UPS computer
inline constexpr UINT kItemUsb = 1029;
inline constexpr UINT kItemCom = 1030;
inline constexpr UINT kItemIsNetControl = 1031;  // others may monitor this UPS
inline constexpr UINT kItemNetVer = 1032;        // string, password for a remote UPS
inline constexpr UINT kItemLoadVer = 1033;       // string, code remote computers give
inline constexpr UINT kItemNetPort = 1037;
// The minutes a full battery lasts at half load, set by the user (0: learnt
// from the recorded discharges instead).
inline constexpr UINT kItemBatteryMinutes = 1038;
inline constexpr UINT kItemBatVoltMax = 1117;  // float
inline constexpr UINT kItemLanguage = 1554;
inline constexpr UINT kItemFunctionType = 1557;

// --- Settings: NETWORK (strings but 1843) ---------------------------------

inline constexpr UINT kItemNetListen = 1840;          // addresses, by blanks or commas
inline constexpr UINT kItemNetCertFile = 1841;        // PEM chain for STARTTLS; empty: none
inline constexpr UINT kItemNetKeyFile = 1842;         // PEM key of that certificate
inline constexpr UINT kItemNetRemoteTls = 1843;       // int 1: the remote UPS over TLS only
inline constexpr UINT kItemNetRemoteCaFile = 1844;    // authorities; empty: the system's
inline constexpr UINT kItemNetRemoteCertName = 1845;  // empty: CONFIG ip

// --- Settings: SIGNAL (UINT, 0 anode, 1 cathode) ---------------------------

inline constexpr UINT kItemVolPolarity = 1034;
inline constexpr UINT kItemBatPolarity = 1035;
inline constexpr UINT kItemPowerPolarity = 1036;

// --- Settings: POWER -------------------------------------------------------

inline constexpr UINT kItemIsCloseUpsTime = 1043;  // seconds
inline constexpr UINT kItemIsSaveFile = 1050;      // close applications first
inline constexpr UINT kItemIsShowCase = 1051;
inline constexpr UINT kItemDoProgram = 1052;  // string, command line
inline constexpr UINT kItemIsCloseUps = 1107;

// --- Settings: CRISIS (UINT) -----------------------------------------------

inline constexpr UINT kItemIsLowVoltTime = 1041;      // seconds
inline constexpr UINT kItemIsAcFailDelayTime = 1042;  // minutes, as the rest
inline constexpr UINT kItemIsPowerPcTime = 1044;
inline constexpr UINT kItemIsBypassTime = 1045;
inline constexpr UINT kItemIsHotTime = 1046;
inline constexpr UINT kItemIsOverloadTime = 1047;
inline constexpr UINT kItemIsFailureTime = 1048;
inline constexpr UINT kItemIsCommStopTime = 1049;
inline constexpr UINT kItemCloseType = 1104;  // 0 power off, other hibernate
inline constexpr UINT kItemIsLowVolt = 1105;
inline constexpr UINT kItemIsAcFailDelay = 1106;
inline constexpr UINT kItemIsPowerPc = 1108;
inline constexpr UINT kItemIsBypass = 1109;
inline constexpr UINT kItemIsHot = 1110;
inline constexpr UINT kItemIsOverload = 1111;
inline constexpr UINT kItemIsFailure = 1112;
inline constexpr UINT kItemIsCommStop = 1113;
inline constexpr UINT kItemIsBatTemp = 1114;
inline constexpr UINT kItemIsBatTempPer = 1115;   // percent
inline constexpr UINT kItemIsBatTempTime = 1116;  // minutes
// Shut down when the runtime left on battery falls below isruntimemin.
inline constexpr UINT kItemIsRuntime = 1118;
inline constexpr UINT kItemIsRuntimeMin = 1119;   // minutes
inline constexpr UINT kItemIsRuntimeTime = 1120;  // minutes

// --- Settings: WARNING -----------------------------------------------------

// Channel switches.
inline constexpr UINT kItemIsWindow = 1088;
inline constexpr UINT kItemIsSound = 1089;
inline constexpr UINT kItemIsBp = 1090;
inline constexpr UINT kItemIsEmail = 1091;
inline constexpr UINT kItemIsSms = 1092;
inline constexpr UINT kItemIsBroadcast = 1093;
inline constexpr UINT kItemIsTel = 1094;
// SMS route of the warning engine (0 GSM modem, 1 HTTP); no settings key.
inline constexpr UINT kItemSmsRoute = 1095;

// The pager, sound and voice items come in runs of nine, one per condition,
// in this order: volt (mains failure), bat, bypass, hot, overload, failure,
// commstop, power (UPS turn-off), test. The first of a run plus the index of
// the condition gives its item.
inline constexpr int kConditionCount = 9;

// Pager.
inline constexpr UINT kItemBpCom = 1281;
inline constexpr UINT kItemIsBpVolt = 1296;
inline constexpr UINT kItemIsBpBat = 1297;
inline constexpr UINT kItemIsBpBypass = 1298;
inline constexpr UINT kItemIsBpHot = 1299;
inline constexpr UINT kItemIsBpOverload = 1300;
inline constexpr UINT kItemIsBpFailure = 1301;
inline constexpr UINT kItemIsBpCommStop = 1302;
inline constexpr UINT kItemIsBpPower = 1303;
inline constexpr UINT kItemIsBpTest = 1304;
inline constexpr UINT kItemBpVolt = 1312;
inline constexpr UINT kItemBpBat = 1313;
inline constexpr UINT kItemBpBypass = 1314;
inline constexpr UINT kItemBpHot = 1315;
inline constexpr UINT kItemBpOverload = 1316;
inline constexpr UINT kItemBpFailure = 1317;
inline constexpr UINT kItemBpCommStop = 1318;
inline constexpr UINT kItemBpPower = 1319;
inline constexpr UINT kItemBpTest = 1320;
inline constexpr UINT kItemBpVoltCancel = 1328;
inline constexpr UINT kItemBpBatCancel = 1329;
inline constexpr UINT kItemBpBypassCancel = 1330;
inline constexpr UINT kItemBpHotCancel = 1331;
inline constexpr UINT kItemBpOverloadCancel = 1332;
inline constexpr UINT kItemBpFailureCancel = 1333;
inline constexpr UINT kItemBpCommStopCancel = 1334;
inline constexpr UINT kItemBpPowerCancel = 1335;
inline constexpr UINT kItemBpTestCancel = 1336;

// Network message and e-mail.
inline constexpr UINT kItemBroadcastNum = 1344;  // repeat count
inline constexpr UINT kItemSmtpAddr = 1345;      // string
inline constexpr UINT kItemSendEmaill = 1346;    // string, sender mailbox
inline constexpr UINT kItemIsAttestation = 1347;
inline constexpr UINT kItemEmailUser = 1348;  // string
inline constexpr UINT kItemEmailPwd = 1349;   // string

// SMS.
inline constexpr UINT kItemIsSmsMode = 1350;  // 0 GSM modem, 1 HTTP
inline constexpr UINT kItemMobileCom = 1351;
inline constexpr UINT kItemComBaud = 1352;
inline constexpr UINT kItemNoteCenter = 1353;  // string, service-centre number
inline constexpr UINT kItemIsLinkNet = 1360;
inline constexpr UINT kItemDialTel = 1361;  // strings from here to 1367
inline constexpr UINT kItemDialUser = 1362;
inline constexpr UINT kItemDialPass = 1363;
inline constexpr UINT kItemUrl = 1364;
inline constexpr UINT kItemUrlUser = 1365;
inline constexpr UINT kItemUrlPass = 1366;
inline constexpr UINT kItemUrlExt = 1367;

// Sound: repeat option, then file names (strings) when a condition begins
// and, with "C", when it clears.
inline constexpr UINT kItemSoundDegree = 1376;
inline constexpr UINT kItemSoundFileVolt = 1377;
inline constexpr UINT kItemSoundFileBat = 1378;
inline constexpr UINT kItemSoundFileBypass = 1379;
inline constexpr UINT kItemSoundFileHot = 1380;
inline constexpr UINT kItemSoundOverload = 1381;
inline constexpr UINT kItemSoundFileFailure = 1382;
inline constexpr UINT kItemSoundFileCommStop = 1383;
inline constexpr UINT kItemSoundFilePower = 1384;
inline constexpr UINT kItemSoundFileTest = 1385;
inline constexpr UINT kItemSoundFileVoltC = 1393;
inline constexpr UINT kItemSoundFileBatC = 1394;
inline constexpr UINT kItemSoundFileBypassC = 1395;
inline constexpr UINT kItemSoundFileHotC = 1396;
inline constexpr UINT kItemSoundOverloadC = 1397;
inline constexpr UINT kItemSoundFileFailureC = 1398;
inline constexpr UINT kItemSoundFileCommStopC = 1399;
inline constexpr UINT kItemSoundFilePowerC = 1400;
inline constexpr UINT kItemSoundFileTestC = 1401;

// Voice: telephone line, then voice files as for sound.
inline constexpr UINT kItemTelLine = 1408;
inline constexpr UINT kItemTelFileVolt = 1409;
inline constexpr UINT kItemTelFileBat = 1410;
inline constexpr UINT kItemTelFileBypass = 1411;
inline constexpr UINT kItemTelFileHot = 1412;
inline constexpr UINT kItemTelOverload = 1413;
inline constexpr UINT kItemTelFileFailure = 1414;
inline constexpr UINT kItemTelFileCommStop = 1415;
inline constexpr UINT kItemTelFilePower = 1416;
inline constexpr UINT kItemTelFileTest = 1417;
inline constexpr UINT kItemTelFileVoltC = 1425;
inline constexpr UINT kItemTelFileBatC = 1426;
inline constexpr UINT kItemTelFileBypassC = 1427;
inline constexpr UINT kItemTelFileHotC = 1428;
inline constexpr UINT kItemTelOverloadC = 1429;
inline constexpr UINT kItemTelFileFailureC = 1430;
inline constexpr UINT kItemTelFileCommStopC = 1431;
inline constexpr UINT kItemTelFilePowerC = 1432;
inline constexpr UINT kItemTelFileTestC = 1433;

// Channel timing and the UPS module's polling.
inline constexpr UINT kItemIdleTime = 1542;        // idle passes before a device closes
inline constexpr UINT kItemScanTime = 1555;        // UPS scan interval
inline constexpr UINT kItemCommStopDegree = 1556;  // disconnection tolerance

// --- Settings: RECORD ------------------------------------------------------

// Record events (RECORD isaffair) and store history samples (RECORD
// isrecord): published as stored, written back on 270.
inline constexpr UINT kItemRecordEvents = 1543;
inline constexpr UINT kItemIsRecord = 1544;
inline constexpr UINT kItemAffairMax = 1545;
inline constexpr UINT kItemRecordMax = 1546;
inline constexpr UINT kItemRecordSpace = 1547;  // history interval
inline constexpr UINT kItemRecordDate = 1553;   // days of history kept

// --- Voice channel "Global\\VoiceWarn" (warning engine <-> voice announcer) --
// These ids share numbers with main-channel items but live on the other
// channel only.

inline constexpr UINT kVoiceItemLineSwitch = 771;  // DWORD: line bits 8-15, switch 0-7
inline constexpr UINT kVoiceItemRequest = 772;     // 304-byte voice request
inline constexpr UINT kVoiceItemQuit = 773;        // no value: the announcer ends
inline constexpr UINT kVoiceItemIdle = 3024;       // int 0: the channel is idle, release the modem
