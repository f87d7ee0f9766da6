#ifndef VEXOECAT_ERRCODE_H
#define VEXOECAT_ERRCODE_H
/*
 * Error codes reported through the trailing int* of every export (0 is
 * success). Every negative code an export can report is declared here with
 * its meaning: the library's own codes, the motion error states of an axis,
 * the driver's results and the board's results (the codes of the driver and
 * of the board pass through the library unchanged), and, after the list,
 * the SDO aborts of the slaves. A few values carry one meaning in one group
 * and another in a second (-1, -2, -3, -5, -6, -65): the export's family tells
 * which holds, and both names are given.
 */

typedef enum TEcErrCode {
    ecErr_None = 0,

    /* Library codes. */
    ecErr_DcMeasFailed = -1,          /* stored result of a failed distributed-clock measurement */
    ecErr_DcMeasAborted = -2,         /* measurement failed after waiting for another set-up, or its slave scan failed */
    ecErr_BadBoardIndex = -5,         /* the board index behind a request names no open board */
    ecErr_DrvVerUnreadable = -6,      /* the driver's version record cannot be read */
    ecErr_FwVerUnreadable = -7,       /* the firmware's version block cannot be read */
    ecErr_BoardNotReady = -8,         /* board command to a network that is not cycling; boot wait gave up */
    ecErr_NetNotCycling = -9,         /* the network is not cycling (or not configured, for ecGn_IsDevLoaded) */
    ecErr_DupNetNumber = -10,         /* two networks with the same number under board-number numbering */
    ecErr_BadDevIndex = -11,          /* device (board) index out of range */
    ecErr_VerMismatch = -12,          /* library, driver and firmware versions do not fit together */
    ecErr_DevOpenRefused = -13,       /* device load: a board's device refused the open (this process, this user or all
                                         together hold as many handles as its host allows, or the host lacks resources) */
    ecErr_DevAccessDenied = -14,      /* device load: the boards' devices exist, but this user may not open them (only
                                         the host's user and the members of its group may), or the process serving a
                                         device is not one to trust with the application's memory (the debug log
                                         says which check failed) */
    ecErr_DevOpenFailed = -15,        /* device load: no host serves the instance root (none runs there, or it
                                         stopped), or a board's device could not be opened otherwise */
    ecErr_NoProcessData = -16,        /* the network exchanges no process data: it is below SAFE-OP (after the load
                                         in INIT until ecNet_SetAlState brings it up), so nothing the input image
                                         shows changes; a wait for it (the end of a move, homing, a map's path or a
                                         stop, a newer input image) ends at once with this */
    ecErr_NetCfgTimeout = -17,        /* device load: a cycling network was still without its configuration when the
                                         load's wait for it (20 s) ran out: the process that keeps the house (the
                                         first that loaded) did not download its saved configuration meanwhile (it
                                         is stopped, say); the boards stay loaded, and ecNet_IsBootCompt reads 1 once
                                         the network is configured */
    ecErr_BadNet = -20,               /* invalid network number */
    ecErr_CfgFileNotForBoardNum = -21, /* configuration file not made for board-number numbering */
    ecErr_BadSlave = -25,             /* invalid slave index, or a station address no slave has */
    ecErr_BadAxis = -30,              /* invalid or unconfigured axis, or one named twice in a map (also: a channel in no map or past its slave's) */
    ecErr_BadIxMap = -40,             /* invalid interpolation map index */
    ecErr_IxMapTooFewAxes = -50,      /* interpolation map with fewer than two axes */
    ecErr_BadLmPtmChan = -55,         /* invalid list-motion or point-table channel index */
    ecErr_OutOfRange = -60,           /* argument out of range: null pointer, count, size, index, mode, value */
    ecErr_BadHandle = -65,            /* no open board of that index; bad driver-object or XML document handle */
    ecErr_NoXmlElem = -66,            /* no current XML element */
    ecErr_BadSize = -67,              /* a size out of range (initial value, correction table) */
    ecErr_NoNetEntry = -69,           /* no network entry for the number */
    ecErr_NoNetCtxt = -70,            /* the network's WdmNetCtxt view is not mapped */
    ecErr_NoInPdoImage = -71,         /* the network's InPDOImage view is not mapped, or no status record */
    ecErr_NoOutPdoImage = -72,        /* the network's OutPDOImage view is not mapped */
    ecErr_NoProbePos = -73,           /* the status record lacks the asked field (touch-probe position, torque) */
    ecErr_NoPdoSect = -80,            /* no PDO logic section of the asked type (returned as result) */
    ecErr_ImageAddr = -90,            /* an image address or record outside the 2048-byte image */
    ecErr_NullData = -95,             /* null data, buffer or input list */
    ecErr_BadAnalogBits = -100,       /* bad analog bit field or scale */
    ecErr_FileNotFound = -110,        /* file not found, or no file path */
    ecErr_CmpEventNotCreated = -113,  /* the compare notifier's event cannot be created */
    ecErr_CmpWorkerNotStarted = -114, /* the compare notifier's worker cannot be started */
    ecErr_DoMutexBusy = -115,         /* the network's output mutex was not obtained within 200 ms: nothing written */
    ecErr_OutputSyncPending = -116,   /* the slave's outputs still wait to be taken over from the board (mode-3 output
                                         unit after OP), which did not happen within 200 ms: nothing written */
    ecErr_FileOpen = -120,            /* a file cannot be opened, created or loaded */
    ecErr_NoEsiFile = -125,           /* no ESI file describes the product; a correction file is missing */
    ecErr_FileRead = -130,            /* a file cannot be read, or lacks a record or element */
    ecErr_CfgMismatch = -140,         /* a saved configuration record differs from the board's */
    ecErr_NoMemory = -150,            /* memory not available */
    ecErr_XmlPosSave = -160,          /* the position in an XML document cannot be saved */
    ecErr_XmlPathNotFound = -165,     /* element path (or motion-parameter element) not found */
    ecErr_OdListTooLong = -166,       /* object-dictionary list longer than 5000 entries */
    ecErr_OdListIncomplete = -167,    /* an object-dictionary list did not come back whole: an answer ended short of the
                                         length the slave announced, or did not continue the list asked for (another
                                         exchange with the slave came between); nothing is returned, ask again */
    ecErr_SdoInfoBusy = -168,         /* SDO information: another exchange with the slave (of any process) did not end
                                         within 30 s, or the lock of the slave's exchanges could not be made; nothing sent */
    ecErr_FwNoMagic = -180,           /* the board's firmware information block lacks its magic */
    ecErr_FwVerifyFailed = -181,      /* firmware read back from the board differs from the file */
    ecErr_CoeUnavailable = -183,      /* CoE mailbox not available: slave absent or below PREOP */
    ecErr_WrongAddrKind = -184,       /* logical bit address of the wrong kind */
    ecErr_AxisAlarm = -1010,          /* the axis reports an alarm */
    ecErr_HomingNotDone = -1011,      /* homing ended without finding home (stopped first), or never ran: the axis is not homed */
    ecErr_AxisBusy = -1020,           /* the axis is busy: move or homing start refused */
    ecErr_HostQueueFull = -1030,      /* the host queue of a list-motion or point-table channel is full */
    ecErr_NotChanOwner = -1040,       /* the calling process does not own the channel */
    ecErr_SiiWriteLength = -10010,    /* SII write length outside 1 to 64 bytes */
    ecErr_SlaveAbsent = -10615,       /* the slave is absent (state byte 0) */

    /* Motion error states: the negative motion state of an axis's status
     * record, which says how its last move or homing ended. The waits of
     * moves and homing, ecmSxSt_IsBusy and ecmSxSt_GetMotState report it;
     * while the drive's alarm lasts they report ecErr_AxisAlarm instead. */
    ecErr_MotDriveAlarm = -1,         /* the move ended because the drive reported an alarm */
    ecErr_MotDriveLost = -2,          /* the move ended because the drive left operation (servo off, link or slave lost) */
    ecErr_MotHomingFailed = -3,       /* the homing search ended without finding home (a limit it cannot turn at, or the
                                         drive homing by its own method was switched to another mode of operation) */
    ecErr_MotSoftLimit = -4,          /* the move ended on a software limit */
    ecErr_MotExternalStop = -5,       /* the axis's external stop input stopped the move */
    ecErr_MotCollisionStop = -6,      /* a collision pair stopped the move */

    /* Driver results of the latch-channel requests. */
    ecErr_DiLtcNoChannel = -1,        /* the application has no latch channel for the input, or none can be made */

    /* Driver results of the input-capture requests. */
    ecErr_InQueNoStorage = -1,        /* the channel has no storage */
    ecErr_InQueEmpty = -2,            /* the queue is empty */
    ecErr_InQueShort = -3,            /* fewer records than asked */
    ecErr_InQueBadHandle = -65,       /* the handle names no channel of the network */

    /* Driver results. */
    ecErr_DrvBadPort = -5001,         /* the port lies beyond the board's networks */
    ecErr_DrvNoMonChan = -5003,       /* the axis has no torque/deviation monitor channel */
    ecErr_DrvPauseLast = -5005,       /* upper end of the results that cost the caller a 500 ms pause */
    ecErr_DrvPendListFull = -5010,    /* the list of requests awaiting a deferred answer is full */
    ecErr_DrvNoAnswer = -5020,        /* no immediate answer within 200 ms, or no deferred one within 5000 ms.
                                         The call returns 0 with it after a pause of 500 ms and is not
                                         retried: the board may still carry the command out later, so read
                                         the state before calling again. The host's standard error then
                                         holds "[VexoECAT] <Error> Immediate Answer Timeout!!! Network N
                                         gave command C (target T) of process P no answer within 200 ms: the
                                         request fails with -5020" (a busy computer held the simulated board
                                         back: let the host use the real-time class). The same line without
                                         a failed call of the application is a command of the library's
                                         house-keeping thread (26, 12, 24, 27), which it sends again at its
                                         next pass. As a motion state: the board never answered a fast start
                                         (_FF) of the axis within the start's time. */
    ecErr_DrvPauseFirst = -5020,      /* lower end of the results that cost the caller a 500 ms pause */
    ecErr_DrvFastStartsFull = -5025,  /* a fast start (_FF) was not posted: the network has as many fast starts
                                         awaiting the board's answer as the driver keeps (1024 command indexes
                                         back, one is still unanswered); returned at once, nothing changed */
    ecErr_DrvNoOutUnit = -5030,       /* no such output unit, or an offset beyond it */
    ecErr_DrvNotInitValMode = -5040,  /* the output unit is not in initial-value mode 2 */
    ecErr_DrvNoValueBuffer = -5050,   /* the output unit has no value buffer */

    /* Board results: the board refused or could not carry out a command. */
    ecErr_BoardBadIndex = -21010,     /* an index in the command (network, section, slave, channel map, axis, map,
                                         object handle) names nothing the board has */
    ecErr_BoardBadPayload = -21011,   /* the command's data are short, or hold a value the board cannot take */
    ecErr_BoardStorageFull = -21012,  /* the board has no room left: a firmware file larger than its image area
                                         (the board keeps its old image), ESC data items, information items,
                                         path objects, homing options */
    ecErr_BoardNotADrive = -21013,    /* the slave is not a drive: it has no axes */
    ecErr_BoardNoSlaveAnswered = -21020, /* no slave answered: a raw datagram's working counter stayed 0, the
                                         addressed slave is absent or cut off (also ecSlv_WriteEEPR_A), or a network
                                         state request above INIT found none of the network's slaves present */
    ecErr_BoardBadDatagram = -21021,  /* a raw datagram command the board does not know */
    ecErr_BoardNoMailbox = -21030,    /* the slave's CoE mailbox does not work: the slave is absent, in INIT or BOOT,
                                         or between states (SDO information, the _FF SDO writes) */
    ecErr_BoardNoSdoInfoExchange = -21031, /* an SDO information exchange of the slave was not in progress when its
                                         next part was asked: another exchange with the slave came between */
    ecErr_BoardNoImageStarted = -21040, /* a firmware chunk with no download started on the network */
    ecErr_BoardBadImageInfo = -21041, /* a firmware information block that does not fit the image written */
    ecErr_BoardStateRefused = -21050, /* a slave stopped short of the AL state asked of it */
    ecErr_BoardLmListFull = -21110,   /* list-motion list on the board full: the feeder retries */
    ecErr_BoardPtmFull = -21130,      /* point table on the board full: the feeder retries */
    ecErr_BoardPtmNotBegun = -21131,  /* the point table has not been begun */
    ecErr_BoardPtmFailed = -21132,    /* an axis ended the point table's playback: it takes no more points until it is
                                         begun or ended again */
    ecErr_BoardNotServed = -21150,    /* the board does not serve the command (nor the driver a request of a service it lacks) */
    ecErr_BoardServoOff = -21201,     /* the axis's drive is not in operation (servo off) */
    ecErr_BoardDriveAlarm = -21202,   /* the axis's drive reports an alarm */
    ecErr_BoardAxisBusy = -21203,     /* a move runs on the axis (or the map), or it is under velocity or torque control */
    ecErr_BoardDriveNotReady = -21204, /* the drive's slave is not in OP, so it takes no control word: servo on, moves
                                         and homing wait for ecNet_SetAlState(net, 8) to bring the network to OP */
    ecErr_BoardDriveRequestFailed = -21205, /* the drive did not carry out a servo or alarm-reset request in time */
    ecErr_BoardAtSoftLimit = -21206,  /* the move would start from a software limit outward */
    ecErr_BoardExternalStop = -21207, /* the axis's external stop input reads active */
    ecErr_BoardEmergency = -21208,    /* an emergency stop is in force: no move, path or point table starts (point-table items are refused by the library) */
    ecErr_BoardNotFollowing = -21209, /* the axis does not follow a master axis */
    ecErr_BoardBeyondDriveLimits = -21210, /* a move in a given time cannot be made within the drive's highest speed and
                                         acceleration */
    ecErr_BoardCouplingRing = -21211  /* the master follows the slave, directly or through other axes: the coupling would close a ring */
} TEcErrCode;

/*
 * CoE SDO transfers and SDO information: a slave's abort reaches the caller
 * as the board's result, the CoE abort code negated (-0x06020000 no such
 * object, -0x06090011 no such sub-index, -0x06070012 / -0x06070013 data too
 * long / too short, -0x06010002 read-only entry, and so on). These codes lie
 * below -0x01000000, apart from every code above.
 */

#endif /* VEXOECAT_ERRCODE_H */
