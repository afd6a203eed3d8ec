; The setup program KR570-Vedad-Setup-x64.exe: a per-user install (no administrator rights)
; into the user's programs folder, the uninstall key the updater reads, a Start-menu entry and
; an uninstaller. The updater starts it as "setup /S /KR570Restart": silent, and the program
; is started again when the files are in place.
;
; Built by scripts/windows/package, which passes:
;   VERSION     the program's version, a.b.c (read from the program's version resource)
;   PROGRAM     path of the built "KR570 Vedad.exe"
;   KEY_PROGRAM path of the built "KR570 Vedad Key.exe", the key command without a console
;               window, for other button software
;   OUTFILE     path of the setup program to write
;   SIGN        optional: a command that signs the file named by its one argument in place
;               (used for the uninstaller, which is written inside the setup program)
;   UPDATE_BASE optional: the update folder address written when the key has none yet

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!ifndef VERSION | PROGRAM | KEY_PROGRAM | OUTFILE
  !error "VERSION, PROGRAM, KEY_PROGRAM and OUTFILE must be defined"
!endif

!define PRODUCT "KR570 Vedad"
!define EXE "KR570 Vedad.exe"
!define KEY_EXE "KR570 Vedad Key.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KR570Vodur"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"'
!endif

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

; The updater's verification compares these two with the product and the release.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PRODUCT}"

!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"
!insertmacro MUI_LANGUAGE "English"

; After an update hand-over the old program may still be ending while this runs: wait up to
; 10 s until its file can be opened for writing.
!macro WaitForProgram
  StrCpy $1 0
  ${DoWhile} ${FileExists} "$INSTDIR\${EXE}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${EXE}" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 >= 100
      ${Break}
    ${EndIf}
    Sleep 100
  ${Loop}
!macroend

Section "Install"
  SetShellVarContext current
  SetRegView 64
  !insertmacro WaitForProgram
  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PROGRAM}"
  File "/oname=${KEY_EXE}" "${KEY_PROGRAM}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
  ; The update address is the user's (or an earlier installer's): never replaced here.
!ifdef UPDATE_BASE
  ReadRegStr $0 HKCU "${UNINST_KEY}" "UpdateBase"
  ${If} $0 == ""
    WriteRegStr HKCU "${UNINST_KEY}" "UpdateBase" "${UPDATE_BASE}"
  ${EndIf}
!endif

  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/KR570Restart" $1
  ${IfNot} ${Errors}
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
SectionEnd

; Removes what the setup program put in place; the user's shows and settings in AppData stay.
Section "Uninstall"
  SetShellVarContext current
  SetRegView 64
  !insertmacro WaitForProgram
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\${KEY_EXE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd
