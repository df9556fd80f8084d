#ifndef AlbufixDir
  #error Define AlbufixDir, the folder that holds albufix.exe, before including Albufix.iss
#endif

[Files]
; Albufix for Inno Setup 6, included on a line of its own between two of the
; script's sections, or before or after all of them:
;
;   #define AlbufixDir "Albufix"   ; the folder that holds albufix.exe
;   #include "Albufix\Albufix.iss"
;
; On install: albufix.exe in {app}, its event source registered, and
; albufix.exe run on {app} after the files. On uninstall: albufix.exe, the
; event source, the sample albums' backups and what a killed save leaves,
; and the registry values that Albufix wrote where they still name this
; install's album. Albufix is a 32-bit program: its values are in the
; 32-bit view (HKLM32), in a 64-bit install mode too. Per-machine installs
; only (PrivilegesRequired=admin, Inno Setup's default).
;
; Only preprocessor lines stand above this section's header: included after a
; [Code] of the script's own, any other line there would be read as Pascal.
Source: "{#AlbufixDir}\albufix.exe"; DestDir: "{app}"; Flags: ignoreversion

[Registry]
Root: HKLM32; Subkey: "SYSTEM\CurrentControlSet\Services\EventLog\Application\Albufix"; Flags: uninsdeletekey
Root: HKLM32; Subkey: "SYSTEM\CurrentControlSet\Services\EventLog\Application\Albufix"; ValueType: string; ValueName: "EventMessageFile"; ValueData: "{app}\albufix.exe"
Root: HKLM32; Subkey: "SYSTEM\CurrentControlSet\Services\EventLog\Application\Albufix"; ValueType: dword; ValueName: "TypesSupported"; ValueData: "1"

[Run]
; Albufix takes everything after the '/' as the folder: no quotes, nothing after it. No postinstall:
; that would run it without the installer's rights.
Filename: "{app}\albufix.exe"; Parameters: "/{app}"

[UninstallDelete]
Type: files; Name: "{app}\VelSamp.bab"
Type: files; Name: "{app}\AniColor.bab"
Type: files; Name: "{app}\VelSamp.vab.new"
Type: files; Name: "{app}\VelSamp.bab.new"
Type: files; Name: "{app}\AniColor.vab.new"
Type: files; Name: "{app}\AniColor.bab.new"

[Code]
// Of its own name, with the event attribute: the script's own CurUninstallStepChanged stays its own.
<event('CurUninstallStepChanged')>
procedure AlbufixCurUninstallStepChanged(CurUninstallStep: TUninstallStep);
var
  Album, Value: String;
begin
  if CurUninstallStep <> usUninstall then
    exit;
  // The album as Albufix named it; a value naming another album is not this install's.
  Album := ExpandConstant('{app}') + '\VelSamp.vab';
  if RegQueryStringValue(HKLM32, 'Software\Quorix\Velmo', 'AutoAlbum', Value) and (CompareText(Value, Album) = 0) then
  begin
    RegDeleteValue(HKLM32, 'Software\Quorix\Velmo', 'AutoAlbum');
    RegDeleteValue(HKLM32, 'Software\Quorix\Velmo', 'AutoOpen');
  end;
  if RegQueryStringValue(HKLM32, 'Software\Quorix\Tervane', 'VelmFile', Value) and (CompareText(Value, Album) = 0) then
    RegDeleteValue(HKLM32, 'Software\Quorix\Tervane', 'VelmFile');
  RegDeleteKeyIfEmpty(HKLM32, 'Software\Quorix\Velmo');
  RegDeleteKeyIfEmpty(HKLM32, 'Software\Quorix\Tervane');
  RegDeleteKeyIfEmpty(HKLM32, 'Software\Quorix');
end;
