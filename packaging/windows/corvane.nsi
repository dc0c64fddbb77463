; Corvane's setup program: a per-user install (no administrator rights) under
; %LOCALAPPDATA%\Programs\Corvane, started with Windows through the same Run
; value that the tray's "Iniciar con Windows" reads and writes.
;
; Built by `make installer-windows`: makensis -DVERSION=... -DBINDIR=... -DOUTFILE=...
;
; Options for silent roll-outs (/S), each optional:
;   /ORIGINS=https://pos.example.com,https://*.example.com   allowed_origins
;   /WIDTH=384  /RETRY=15  /MAXAGE=24                          width_dots, retry_every_seconds, max_age_hours
;   /LOGO=C:\path\logo.png  /BROWSER=C:\path\browser.exe     logo, browser_path
;   /PORTS=8765-8799                                           ports (a terminal server's sessions)
;   /TRUSTED_KEY=C:\path\corvane-ID.trusted_keys.json        copied as trusted_keys.json
;   /NOAUTOSTART                                               do not start with Windows
; Every option is checked before anything is stopped or replaced: a wrong one
; leaves the installed agent running, ends the setup with exit status 2 and
; says why in %TEMP%\corvane-setup.log. An upgrade without options keeps the
; installed config.json and trusted_keys.json and whether it starts with
; Windows; /NOAUTOSTART switches that off.
; Every install and upgrade removes version.txt from the data folder, so that
; the agent's next start says it is ready, even for the same version.
; The uninstaller keeps the data folder (queue, permissions, keys) unless the
; user asks otherwise, or /REMOVEDATA is given to a silent uninstall.

; corvane.exe is a 64-bit program: so is its setup.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"
!include "StrFunc.nsh"
!include "WinMessages.nsh"
!include "WordFunc.nsh"
${StrRep}
${StrStr}

!define APP "Corvane"
!define EXE "corvane.exe"
!define RUNKEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
; The config.json options each setup was given, kept for the next one.
!define SETUPKEY "Software\${APP}\Setup"
; The data folder's file naming the version that last started: the agent
; tells a first start after a setup by its absence.
!define STARTED "$APPDATA\${APP}\version.txt"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
BrandingText "${APP} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

; The pages, in Spanish: what Corvane is and where it goes, the copying, and
; the end with the agent started unless the person says otherwise.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TITLE "Instalar ${APP} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "${APP} es el agente de impresión de este equipo: deja que las páginas web \
  autorizadas (el punto de venta, el ERP) impriman tickets en las impresoras de recibos y abran el \
  cajón de dinero.$\r$\n$\r$\nSe instala solo para este usuario, sin permisos de administrador, en:$\r$\n\
  $LOCALAPPDATA\Programs\${APP}$\r$\n$\r$\nPulse Instalar para continuar."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${APP} está instalado"
!define MUI_FINISHPAGE_TEXT "Mientras ${APP} funciona, su icono está junto al reloj, en el área de \
  notificación; en su menú se elige si se inicia con Windows."
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Iniciar ${APP}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductName" "${APP}"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileDescription" "Instalador de ${APP}"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "CompanyName" "${APP}"
VIAddVersionKey /LANG=${LANG_SPANISH} "LegalCopyright" "${APP}"

Var Json
Var Upgrade  ; "1" when an agent is installed here already

; Ends this session's agent, so its files can be replaced or removed; other
; users' agents on the machine (a terminal server) are left alone. It is asked
; through its own window, which ends it as "Salir" does: windows belong to one
; session. One that has no window is ended in this session only. Stored jobs
; survive: each is in its own file, written before the page was told about it.
!macro StopAgent un
Function ${un}StopAgent
  FindWindow $0 "CorvaneTrayWindow"
  ${If} $0 <> 0
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    ${For} $1 1 50
      FindWindow $0 "CorvaneTrayWindow"
      ${If} $0 = 0
        ${Break}
      ${EndIf}
      Sleep 100
    ${Next}
  ${EndIf}
  System::Call 'kernel32::GetCurrentProcessId() i .r1'
  System::Call 'kernel32::ProcessIdToSessionId(i r1, *i .r2) i .r3'
  ${If} $3 <> 0
    nsExec::Exec 'taskkill /F /FI "SESSION eq $2" /IM ${EXE}'
    Pop $0
  ${EndIf}
  Sleep 500
FunctionEnd
!macroend
!insertmacro StopAgent ""
!insertmacro StopAgent "un."

; $0 = text -> $0 = the text as a JSON string literal, quotes included.
Function JsonString
  ${StrRep} $0 $0 "\" "\\"
  ${StrRep} $0 $0 '"' '\"'
  StrCpy $0 '"$0"'
FunctionEnd

; $0 = comma-separated patterns -> $0 = a JSON array of them, blanks dropped.
Function JsonList
  StrCpy $1 $0
  StrCpy $2 ""
  ${Do}
    ${WordFind} $1 "," "+1" $3
    ${If} $3 == $1
      StrCpy $1 ""
    ${Else}
      StrLen $4 $3
      IntOp $4 $4 + 1
      StrCpy $1 $1 "" $4
    ${EndIf}
    ${If} $3 != ""
      StrCpy $0 $3
      Call JsonString
      ${If} $2 != ""
        StrCpy $2 "$2, "
      ${EndIf}
      StrCpy $2 "$2$0"
    ${EndIf}
  ${LoopUntil} $1 == ""
  StrCpy $0 "[$2]"
FunctionEnd

; Appends one member to $Json. $5 = key, $0 = the JSON value.
Function AddMember
  ${If} $Json != ""
    StrCpy $Json "$Json,$\n"
  ${EndIf}
  StrCpy $Json '$Json  "$5": $0'
FunctionEnd

; $6 = option name -> $0 = its value, "" when absent. A value runs to the next
; " /", so that it may hold slashes (https://...): /NAME=value, /NAME="value"
; and "/NAME=value" are all understood.
Function GetOption
  ${GetParameters} $R0
  StrCpy $R0 " $R0"
  StrCpy $0 ""
  ${StrStr} $R1 $R0 ' "/$6='
  ${If} $R1 != ""
    StrLen $R2 ' "/$6='
    StrCpy $R1 $R1 "" $R2
    ${StrStr} $R3 $R1 '"'
    StrCpy $R4 " /"
  ${Else}
    ${StrStr} $R1 $R0 " /$6="
    ${If} $R1 == ""
      Return
    ${EndIf}
    StrLen $R2 " /$6="
    StrCpy $R1 $R1 "" $R2
    ${StrStr} $R3 $R1 " /"
  ${EndIf}
  StrLen $R4 $R3
  StrLen $R5 $R1
  IntOp $R5 $R5 - $R4
  StrCpy $0 $R1 $R5
  StrCpy $R6 $0 1
  ${If} $R6 == '"'
    StrCpy $0 $0 "" 1
    StrCpy $0 $0 -1
  ${EndIf}
FunctionEnd

; $6 = option name -> $0 = its setting: the value given now, kept for later
; setups, else the one an earlier setup was given ("" for none).
Function SettingOption
  Call GetOption
  ${If} $0 != ""
    WriteRegStr HKCU "${SETUPKEY}" "$6" "$0"
  ${Else}
    ReadRegStr $0 HKCU "${SETUPKEY}" "$6"
  ${EndIf}
FunctionEnd

; $5 = key, $6 = option name: a whole positive number given as /NAME=N
; (CheckOptions has made sure it is one).
Function NumberOption
  Call SettingOption
  ${If} $0 != ""
    Call AddMember
  ${EndIf}
FunctionEnd

; $5 = key, $6 = option name: a text given as /NAME=TEXT.
Function TextOption
  Call SettingOption
  ${If} $0 != ""
    Call JsonString
    Call AddMember
  ${EndIf}
FunctionEnd

; Writes $1 to the open file $0 as UTF-8, which is what the agent reads
; (FileWrite would write the system's code page).
Function WriteUtf8
  System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r1, i -1, p 0, i 0, p 0, p 0) i .r2'
  System::Alloc $2
  Pop $3
  System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r1, i -1, p r3, i r2, p 0, p 0) i .r2'
  IntOp $2 $2 - 1
  System::Call 'kernel32::WriteFile(p r0, p r3, i r2, *i .r4, p 0) i .r5'
  System::Free $3
FunctionEnd

; Appends $1 as a line, with the date and time, to %TEMP%\corvane-setup.log.
Function SetupLog
  ${GetTime} "" "L" $2 $3 $4 $5 $6 $7 $8
  StrCpy $1 "$4/$3/$2 $6:$7:$8 $1$\r$\n"
  ClearErrors
  FileOpen $0 "$TEMP\corvane-setup.log" a
  ${IfNot} ${Errors}
    FileSeek $0 0 END
    Call WriteUtf8
    FileClose $0
  ${EndIf}
FunctionEnd

; Ends the setup before anything is touched: $1 = why, told in a box (unless
; silent) and in the log, with exit status 2.
Function RefuseOptions
  Push $1
  Call SetupLog
  Pop $1
  MessageBox MB_ICONSTOP "$1" /SD IDOK
  SetErrorLevel 2
  Quit
FunctionEnd

; $6 = option name: when given, a whole positive number, else RefuseOptions.
Function CheckNumber
  Call GetOption
  ${If} $0 != ""
    IntOp $1 $0 + 0
    ${If} "$1" != "$0"
    ${OrIf} $1 <= 0
      StrCpy $1 "/$6= debe ser un número entero positivo: $0"
      Call RefuseOptions
    ${EndIf}
  ${EndIf}
FunctionEnd

; $0 = one port as written -> $1 = it as a number, or RefuseOptions.
Function CheckPort
  IntOp $1 $0 + 0
  ${If} "$1" != "$0"
  ${OrIf} $1 < 1
  ${OrIf} $1 > 65535
    StrCpy $1 "/PORTS= debe ser un puerto (1 a 65535) o dos unidos por un guion, como 8765-8799: $0"
    Call RefuseOptions
  ${EndIf}
FunctionEnd

; /PORTS=FIRST-LAST (or one port): at most 1000 ports, the first not above the last.
Function CheckPorts
  StrCpy $6 "PORTS"
  Call GetOption
  ${If} $0 == ""
    Return
  ${EndIf}
  StrCpy $7 $0
  ${WordFind} $7 "-" "#" $8
  ${If} $8 > 2
    StrCpy $1 "/PORTS= debe ser un puerto (1 a 65535) o dos unidos por un guion, como 8765-8799: $7"
    Call RefuseOptions
  ${EndIf}
  ${WordFind} $7 "-" "+1" $0
  Call CheckPort
  StrCpy $9 $1
  ${WordFind} $7 "-" "-1" $0
  Call CheckPort
  IntOp $8 $1 - $9
  ${If} $8 < 0
  ${OrIf} $8 >= 1000
    StrCpy $1 "/PORTS= debe ir de un puerto a otro mayor, con 1000 puertos como mucho: $7"
    Call RefuseOptions
  ${EndIf}
FunctionEnd

Function CheckOptions
  Call CheckPorts
  StrCpy $6 "WIDTH"
  Call CheckNumber
  StrCpy $6 "RETRY"
  Call CheckNumber
  StrCpy $6 "MAXAGE"
  Call CheckNumber
  StrCpy $6 "TRUSTED_KEY"
  Call GetOption
  ${If} $0 != ""
  ${AndIfNot} ${FileExists} "$0"
    StrCpy $1 "No se encontró la clave de confianza: $0"
    Call RefuseOptions
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  Call CheckOptions
FunctionEnd

; Whatever failed once the agent was stopped, the installed one runs again.
Function .onInstFailed
  StrCpy $1 "La instalación falló; se vuelve a iniciar el agente instalado."
  Call SetupLog
  IfFileExists "$INSTDIR\${EXE}" 0 +2
    Exec '"$INSTDIR\${EXE}"'
FunctionEnd

; config.json beside the executable, from the command-line options: when any
; is given, written anew from each option's setting (the value given now, else
; an earlier setup's), so an option replaces only its own key; when none is,
; kept as installed. The agent reads it before the user's own file in the
; data folder, which wins.
Function WriteConfig
  StrCpy $Json ""
  StrCpy $1 ""
  ${ForEach} $2 0 6 + 1
    ${Select} $2
      ${Case} 0
        StrCpy $6 "ORIGINS"
      ${Case} 1
        StrCpy $6 "LOGO"
      ${Case} 2
        StrCpy $6 "WIDTH"
      ${Case} 3
        StrCpy $6 "RETRY"
      ${Case} 4
        StrCpy $6 "MAXAGE"
      ${Case} 5
        StrCpy $6 "BROWSER"
      ${Case} 6
        StrCpy $6 "PORTS"
    ${EndSelect}
    Call GetOption
    ${If} $0 != ""
      StrCpy $1 "1"
    ${EndIf}
  ${Next}
  ${If} $1 != "1"
    Return
  ${EndIf}
  StrCpy $6 "ORIGINS"
  Call SettingOption
  ${If} $0 != ""
    Call JsonList
    StrCpy $5 "allowed_origins"
    Call AddMember
  ${EndIf}
  StrCpy $5 "logo"
  StrCpy $6 "LOGO"
  Call TextOption
  StrCpy $5 "width_dots"
  StrCpy $6 "WIDTH"
  Call NumberOption
  StrCpy $5 "retry_every_seconds"
  StrCpy $6 "RETRY"
  Call NumberOption
  StrCpy $5 "max_age_hours"
  StrCpy $6 "MAXAGE"
  Call NumberOption
  StrCpy $5 "browser_path"
  StrCpy $6 "BROWSER"
  Call TextOption
  StrCpy $5 "ports"
  StrCpy $6 "PORTS"
  Call TextOption
  ${If} $Json != ""
    FileOpen $0 "$INSTDIR\config.json" w
    StrCpy $1 "{$\n$Json$\n}"
    Call WriteUtf8
    FileClose $0
  ${EndIf}
FunctionEnd

Function CopyTrustedKey
  StrCpy $6 "TRUSTED_KEY"
  Call GetOption
  ${If} $0 != ""
    ClearErrors
    CopyFiles /SILENT "$0" "$INSTDIR\trusted_keys.json"
    ${If} ${Errors}
      MessageBox MB_ICONSTOP "No se pudo copiar la clave de confianza: $0" /SD IDOK
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Corvane"
  SetShellVarContext current
  StrCpy $Upgrade ""
  IfFileExists "$INSTDIR\${EXE}" 0 +2
    StrCpy $Upgrade "1"
  Call StopAgent
  Delete "${STARTED}"
  SetOutPath "$INSTDIR"
  File "${BINDIR}\corvane.exe"
  File "${BINDIR}\corvane-printer-emulator.exe"
  SetOutPath "$INSTDIR\fonts"
  File "${BINDIR}\fonts\DejaVuSansMono.ttf"
  File "${BINDIR}\fonts\DejaVuSansMono-Bold.ttf"
  File "${BINDIR}\fonts\LICENSE.txt"
  SetOutPath "$INSTDIR"
  Call WriteConfig
  Call CopyTrustedKey
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${EXE}"

  ; A first install starts with Windows unless told not to; an upgrade keeps
  ; the user's own choice from the tray unless told not to.
  ${GetOptions} $CMDLINE "/NOAUTOSTART" $0
  ${IfNot} ${Errors}
    DeleteRegValue HKCU "${RUNKEY}" "${APP}"
  ${ElseIf} $Upgrade != "1"
    WriteRegStr HKCU "${RUNKEY}" "${APP}" '"$INSTDIR\${EXE}"'
  ${EndIf}

  WriteRegStr HKCU "${UNINSTKEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTKEY}" "Publisher" "${APP}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTKEY}" "EstimatedSize" $0

  ; Interactively the finish page starts it, unless the person unticks it.
  ${If} ${Silent}
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.StopAgent
  DeleteRegValue HKCU "${RUNKEY}" "${APP}"
  DeleteRegKey HKCU "${UNINSTKEY}"
  DeleteRegKey HKCU "${SETUPKEY}"
  DeleteRegKey /ifempty HKCU "Software\${APP}"
  Delete "$SMPROGRAMS\${APP}.lnk"
  Delete "$INSTDIR\corvane.exe"
  Delete "$INSTDIR\corvane-printer-emulator.exe"
  Delete "$INSTDIR\fonts\DejaVuSansMono.ttf"
  Delete "$INSTDIR\fonts\DejaVuSansMono-Bold.ttf"
  Delete "$INSTDIR\fonts\LICENSE.txt"
  RMDir "$INSTDIR\fonts"
  Delete "$INSTDIR\config.json"
  Delete "$INSTDIR\trusted_keys.json"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${STARTED}"

  ${GetOptions} $CMDLINE "/REMOVEDATA" $0
  ${IfNot} ${Errors}
    RMDir /r "$APPDATA\${APP}"
  ${ElseIfNot} ${Silent}
    MessageBox MB_YESNO|MB_DEFBUTTON2 "¿Eliminar también los datos de Corvane (cola de impresión, sitios permitidos y claves)?" IDNO keep
    RMDir /r "$APPDATA\${APP}"
    keep:
  ${EndIf}
SectionEnd
