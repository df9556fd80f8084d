; Albufix for NSIS 3 installers, Unicode or ANSI.
;
;   RequestExecutionLevel admin
;   !include "Albufix.nsh"
;
;   Section
;     SetOutPath "$INSTDIR"
;     File "albufix.exe"              ; beside the application's own files
;     ...
;     !insertmacro AlbufixInstall
;   SectionEnd
;
;   Section "Uninstall"
;     !insertmacro AlbufixUninstall   ; before the application's files go
;     ...
;   SectionEnd
;
; AlbufixInstall registers Albufix's event source and runs albufix.exe on
; $INSTDIR. AlbufixUninstall removes what Albufix made in $INSTDIR, the
; registry values it wrote where they still name this install's album, the
; event source, and the keys that are left empty. Albufix is a 32-bit
; program: both macros work in the 32-bit registry view, as it does.

!ifndef AlbufixIncluded
!define AlbufixIncluded

!define AlbufixEventSourceKey "SYSTEM\CurrentControlSet\Services\EventLog\Application\Albufix"
!define AlbufixQuorixKey "Software\Quorix"
!define AlbufixVelmoKey "Software\Quorix\Velmo"
!define AlbufixTervaneKey "Software\Quorix\Tervane"

; Albufix writes HKEY_LOCAL_MACHINE and the install folder: an installer
; without administrator rights would leave both unchanged. makensis has no
; define for the execution level, so the built installer's manifest tells.
!ifdef NSIS_WIN32_MAKENSIS
    !finalize 'findstr /m /c:"requireAdministrator" "%1" >nul || (del "%1" & exit 1)' = 0
!else
    !finalize `grep -q -a "requireAdministrator" "%1" || { rm -f "%1"; exit 1; }` = 0
!endif

!macro AlbufixInstall
    SetRegView 32
    WriteRegStr HKLM "${AlbufixEventSourceKey}" "EventMessageFile" "$INSTDIR\albufix.exe"
    WriteRegDWORD HKLM "${AlbufixEventSourceKey}" "TypesSupported" 1
    SetRegView lastused
    ; Albufix takes everything after the '/' as the folder: no quotes, nothing after it.
    ExecWait '"$INSTDIR\albufix.exe" /$INSTDIR'
!macroend

!macro AlbufixUninstall
    !insertmacro AlbufixUninstallLabelled ${__COUNTER__}
!macroend

!macro AlbufixUninstallLabelled Id
    Push $0
    Push $1
    ; The backups of the sample albums, what a save killed halfway leaves, and a lock file that a power loss left.
    Delete "$INSTDIR\VelSamp.bab"
    Delete "$INSTDIR\AniColor.bab"
    Delete "$INSTDIR\VelSamp.vab.new"
    Delete "$INSTDIR\VelSamp.bab.new"
    Delete "$INSTDIR\AniColor.vab.new"
    Delete "$INSTDIR\AniColor.bab.new"
    Delete "$INSTDIR\albufix.lock"
    SetRegView 32
    ; The album as Albufix named it; a value naming another album is not this install's.
    StrCpy $1 "$INSTDIR\VelSamp.vab"
    ReadRegStr $0 HKLM "${AlbufixVelmoKey}" "AutoAlbum"
    StrCmp $0 $1 0 AlbufixVelmoKept${Id}
    DeleteRegValue HKLM "${AlbufixVelmoKey}" "AutoAlbum"
    DeleteRegValue HKLM "${AlbufixVelmoKey}" "AutoOpen"
AlbufixVelmoKept${Id}:
    ReadRegStr $0 HKLM "${AlbufixTervaneKey}" "VelmFile"
    StrCmp $0 $1 0 AlbufixTervaneKept${Id}
    DeleteRegValue HKLM "${AlbufixTervaneKey}" "VelmFile"
AlbufixTervaneKept${Id}:
    DeleteRegKey HKLM "${AlbufixEventSourceKey}"
    DeleteRegKey /ifempty HKLM "${AlbufixVelmoKey}"
    DeleteRegKey /ifempty HKLM "${AlbufixTervaneKey}"
    DeleteRegKey /ifempty HKLM "${AlbufixQuorixKey}"
    SetRegView lastused
    Pop $1
    Pop $0
!macroend

!endif
