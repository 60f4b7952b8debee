; Pendravine installer: installs the 64-bit program for every user of the
; machine and records its folder where the program looks for it.
;
; makensis -DVERSION=x.y.z -DEXE_FILE=... -DICON_FILE=... -DOUT_FILE=... Pendravine.nsi
; (the build's "installer" target passes these; see installer/CMakeLists.txt).

!ifndef VERSION | EXE_FILE | ICON_FILE | OUT_FILE
  !error "Define VERSION, EXE_FILE, ICON_FILE and OUT_FILE"
!endif

Unicode true
; A 64-bit installer for a 64-bit program: $PROGRAMFILES64 and the 64-bit
; registry view are its own, and it runs where the program runs.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define APP_NAME "Pendravine"
!define PUBLISHER "Pendravine"
!define INSTALL_KEY "Software\Pendravine"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pendravine"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Pendravine"
; A running copy holds this mutex; in preview mode its window takes the Exit
; command of its tray menu.
!define RUNNING_MUTEX "PENDRAVINE_G19"
!define PREVIEW_CLASS "TiravoWindow"
!define EXIT_COMMAND 32771
!define SYNCHRONIZE 0x00100000

Name "${APP_NAME}"
OutFile "${OUT_FILE}"
RequestExecutionLevel admin
; Chosen in .onInit: /D=, then the folder of an existing installation, then
; the 64-bit program files folder.
InstallDir ""
ShowInstDetails show
ShowUninstDetails show
BrandingText "${APP_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP_NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${APP_NAME} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var previousDir

; Ends a running copy before its file is replaced or removed: a preview-mode
; copy is sent its Exit command; one on the LCD (or still in its start delay)
; has no window, so the user is asked to end it. Silent runs give up.
!macro DEFINE_END_RUNNING_COPY prefix
Function ${prefix}EndRunningCopy
  Push $0
  Push $1
  Push $2
  retry:
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${RUNNING_MUTEX}") p .r0'
    ${If} $0 == 0
      Goto done
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    FindWindow $1 "${PREVIEW_CLASS}" ""
    ${If} $1 != 0
      DetailPrint "Ending the running ${APP_NAME}"
      SendMessage $1 ${WM_COMMAND} ${EXIT_COMMAND} 0 /TIMEOUT=5000
      StrCpy $2 0
      ${Do}
        Sleep 100
        System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${RUNNING_MUTEX}") p .r0'
        ${If} $0 == 0
          Goto done
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r0)'
        IntOp $2 $2 + 1
      ${LoopUntil} $2 >= 100
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${APP_NAME} is running. End it (Exit Applet on the keyboard's options page, or Exit in its tray menu), then choose Retry." \
      /SD IDCANCEL IDRETRY retry
    DetailPrint "${APP_NAME} is still running"
    Pop $2
    Pop $1
    Pop $0
    Abort "${APP_NAME} is still running"
  done:
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_END_RUNNING_COPY ""
!insertmacro DEFINE_END_RUNNING_COPY "un."

Function .onInit
  SetRegView 64
  SetShellVarContext all
  ReadRegStr $previousDir HKLM "${INSTALL_KEY}" "InstallDir"
  ${If} $INSTDIR == ""
    ${If} $previousDir != ""
      StrCpy $INSTDIR $previousDir
    ${Else}
      StrCpy $INSTDIR "$PROGRAMFILES64\${APP_NAME}"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "${APP_NAME}"
  Call EndRunningCopy

  SetOutPath "$INSTDIR"
  File "/oname=Pendravine.exe" "${EXE_FILE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\Pendravine.exe"

  ; The folder without a trailing backslash: the program builds its start-up
  ; command line from "InstallDir".
  StrCpy $0 $INSTDIR
  ${Do}
    StrCpy $1 $0 1 -1
    ${IfThen} $1 != "\" ${|} ${ExitDo} ${|}
    StrCpy $0 $0 -1
  ${Loop}
  WriteRegStr HKLM "${INSTALL_KEY}" "InstallDir" $0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$0\Pendravine.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$0\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$0\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/M=*.exe /S=0K /G=0" $1 $2 $3
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1

  ; Moved to another folder: the old copy goes, and the user's start-up
  ; command line follows the program, keeping its options.
  ${If} $previousDir != ""
  ${AndIf} $previousDir != $0
    Delete "$previousDir\Pendravine.exe"
    Delete "$previousDir\uninstall.exe"
    RMDir "$previousDir"
    ReadRegStr $1 HKCU "${RUN_KEY}" "${RUN_VALUE}"
    StrCpy $2 '"$previousDir\Pendravine.exe"'
    StrLen $3 $2
    StrCpy $4 $1 $3
    ${If} $4 == $2
      StrCpy $4 $1 "" $3
      WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$0\Pendravine.exe"$4'
    ${EndIf}
  ${EndIf}
SectionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  Call un.EndRunningCopy

  Delete "$INSTDIR\Pendravine.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Only an empty folder: the user may have chosen one that holds more.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"

  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ; The user's preferences live under the same name in the user's hive.
  DeleteRegKey HKCU "${INSTALL_KEY}"
  DeleteRegKey HKLM "${INSTALL_KEY}"
  ; Last, so that an uninstallation cut short can be run again from the list.
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
