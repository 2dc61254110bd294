; The Windows installer of Gloamfin Kids Arena, built by scripts/package.sh
; with Debian's makensis. It installs for all users into Program Files, adds
; a Start-menu entry (and, when chosen, a desktop shortcut), registers the
; uninstaller in Apps & features and lets the game's three ports in through
; Windows Defender Firewall on private networks, so no prompt stands
; between a child's phone and the game.
;
; Defines given by the package script:
;   VERSION   the project's version (1.2.3)
;   STAGE     folder holding gloamfin-kids-arena.exe and overlay.exe
;   ICON      the programs' .ico
;   OUTFILE   the installer to write
;   SIGN      optional: command that signs a file given as %1 (the uninstaller)
;   NETSH     optional: the firewall command (tests give one that fails)

Unicode true
; 64-bit installer: Windows on x64 runs it natively (and Wine without its
; 32-bit half still runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Gloamfin Kids Arena"
!define HOST_EXE "gloamfin-kids-arena.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\GloamfinKidsArena"
!ifndef NETSH
  !define NETSH "$SYSDIR\netsh.exe"
!endif
!ifdef SIGN
  !uninstfinalize '${SIGN}'
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} (installer)"
VIAddVersionKey "CompanyName" "${PRODUCT} developers"
VIAddVersionKey "LegalCopyright" "${PRODUCT} developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The installer runs elevated; the game must not. Explorer starts it as
; the signed-in user, without the installer's administrator rights.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT} now"
!define MUI_FINISHPAGE_RUN_FUNCTION StartAsUser
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The firewall rules, one per port, named so the uninstaller finds them.
!macro FirewallRules ACTION
  !insertmacro FirewallRule ${ACTION} "phone page" TCP 47852
  !insertmacro FirewallRule ${ACTION} "game" TCP 47851
  !insertmacro FirewallRule ${ACTION} "discovery" UDP 47850
!macroend

!macro FirewallRule ACTION WHAT PROTOCOL PORT
  !if "${ACTION}" == "add"
    ; A rule of that name from an earlier install goes first.
    nsExec::Exec '"${NETSH}" advfirewall firewall delete rule name="${PRODUCT} (${WHAT})"'
    Pop $0
    nsExec::ExecToLog '"${NETSH}" advfirewall firewall add rule name="${PRODUCT} (${WHAT})" dir=in action=allow program="$INSTDIR\${HOST_EXE}" protocol=${PROTOCOL} localport=${PORT} profile=private'
    Pop $0
    ${If} $0 != 0
      StrCpy $FirewallFailed "$FirewallFailed ${PROTOCOL} ${PORT}"
    ${EndIf}
  !else
    nsExec::ExecToLog '"${NETSH}" advfirewall firewall delete rule name="${PRODUCT} (${WHAT})"'
    Pop $0
  !endif
!macroend

Var FirewallFailed

Function StartAsUser
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\${HOST_EXE}"'
FunctionEnd

Section "${PRODUCT}" SectionGame
  SectionIn RO
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\${HOST_EXE}"
  ; The display, beside the host: the host starts it from here when it is
  ; the very display it carries.
  File "${STAGE}\overlay.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${HOST_EXE}" "" "$INSTDIR\${HOST_EXE}" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT} developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${HOST_EXE},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${SectionGame} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; A rule that cannot be added leaves the install whole: Windows then asks
  ; on the game's first start, as it would without the installer.
  DetailPrint "Letting the game's ports in on private networks (Windows Defender Firewall)"
  StrCpy $FirewallFailed ""
  !insertmacro FirewallRules add
  ${If} $FirewallFailed != ""
    DetailPrint "Could not add the firewall rules for:$FirewallFailed"
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PRODUCT} is installed, but the firewall rules for its ports ($FirewallFailed ) could not be added.$\r$\n$\r$\nWhen the game first starts, Windows asks whether to allow it: tick Private networks and press Allow, or no phone can join." /SD IDOK
  ${EndIf}
SectionEnd

Section "Desktop shortcut" SectionDesktop
  SetShellVarContext all
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${HOST_EXE}" "" "$INSTDIR\${HOST_EXE}" 0
SectionEnd

LangString DESC_Game ${LANG_ENGLISH} "The game, its Start-menu entry and the firewall rules that let phones on your home network join."
LangString DESC_Desktop ${LANG_ENGLISH} "A shortcut to the game on every user's desktop."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionGame} $(DESC_Game)
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionDesktop} $(DESC_Desktop)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  SetShellVarContext all
  !insertmacro FirewallRules delete
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  Delete "$INSTDIR\${HOST_EXE}"
  Delete "$INSTDIR\overlay.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
