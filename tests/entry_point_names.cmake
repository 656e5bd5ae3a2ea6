# The fourteen entry points that the driver library exports, and nothing else. Written out here,
# apart from the linker's export list and velmo.def, for the tests that read the libraries'
# export tables, so that a name missing from those lists or added to them shows up.
set(VELMO_ENTRY_POINTS
    UDrvClose
    UDrvCompareAddressW
    UDrvGetHeaderAddressW
    UDrvGetTypeW
    UDrvOpenW
    UDrvReadGroupFinishW
    UDrvReadGroupStartW
    UDrvValidAddressExW
    UDrvValidAddressW
    UDrvValidHeaderW
    UDrvWriteGroupFinish
    UDrvWriteGroupStartW
    UDrvWriteItemFinish
    UDrvWriteItemStartW)
