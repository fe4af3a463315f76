; The setup file of KALUMO Sobalo for Windows 10 and 11: one self-contained executable that installs the
; program for the current user (no administrator), adds its shortcuts and its entry in « Applications
; et fonctionnalités », and installs over an older version keeping everything. Its uninstaller removes
; the program and keeps the restaurant's data unless the user asks, in plain words, to erase it; the
; documents saved in Documents\KALUMO Sobalo are never erased.
;
; makensis -INPUTCHARSET UTF8 -DVERSION=1.0.1 -DEXECUTABLE=kalumo-sobalo.exe -DICONE=kalumo-sobalo.ico
;          -DSORTIE=KALUMO-Sobalo-1.0.1-Setup.exe installateur.nsi   (paquet-windows/CMakeLists.txt)
; Silent: Setup.exe /S [/D=folder]; desinstaller.exe /S (add _?=<folder> to wait for its end).

; 64-bit, as the program it installs: wine64 runs it in the tests.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUIT "KALUMO Sobalo"
!define EDITEUR "KALUMO"
!define PROGRAMME "kalumo-sobalo.exe"
!define DESINSTALLATEUR "desinstaller.exe"
!define RACCOURCI "KALUMO Sobalo.lnk"
!define CLE_DESINSTALLATION "Software\Microsoft\Windows\CurrentVersion\Uninstall\com.kalumo.sobalo"

Name "${PRODUIT}"
OutFile "${SORTIE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUIT}"
; An update installs where the previous version is.
InstallDirRegKey HKCU "${CLE_DESINSTALLATION}" "InstallLocation"
BrandingText "${PRODUIT} ${VERSION}"

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAMME}"
!define MUI_FINISHPAGE_RUN_TEXT "Ouvrir KALUMO Sobalo"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.PageDonnees un.QuitterPageDonnees
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "French"

; The setup file's own Properties.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_FRENCH} "ProductName" "${PRODUIT}"
VIAddVersionKey /LANG=${LANG_FRENCH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_FRENCH} "CompanyName" "${EDITEUR}"
VIAddVersionKey /LANG=${LANG_FRENCH} "FileDescription" "Installation de ${PRODUIT}"
VIAddVersionKey /LANG=${LANG_FRENCH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_FRENCH} "LegalCopyright" "© ${EDITEUR}"

; The running program holds its executable: it cannot be replaced or removed until its window is closed.
!macro RETIRER_PROGRAMME prefixe
Function ${prefixe}RetirerProgramme
    ${IfNot} ${FileExists} "$INSTDIR\${PROGRAMME}"
        Return
    ${EndIf}
    essai:
    ClearErrors
    Delete "$INSTDIR\${PROGRAMME}"
    ${If} ${Errors}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "KALUMO Sobalo est encore ouvert. Fermez sa fenêtre, puis cliquez sur « Recommencer »." /SD IDCANCEL IDRETRY essai
        Abort "KALUMO Sobalo est encore ouvert : fermez-le, puis recommencez."
    ${EndIf}
FunctionEnd
!macroend
!insertmacro RETIRER_PROGRAMME ""
!insertmacro RETIRER_PROGRAMME "un."

Section "KALUMO Sobalo" SectionProgramme
    SectionIn RO
    SetOutPath "$INSTDIR"
    Call RetirerProgramme
    File "/oname=${PROGRAMME}" "${EXECUTABLE}"
    WriteUninstaller "$INSTDIR\${DESINSTALLATEUR}"
    CreateShortcut "$SMPROGRAMS\${RACCOURCI}" "$INSTDIR\${PROGRAMME}" "" "$INSTDIR\${PROGRAMME}" 0 \
        SW_SHOWNORMAL "" "Gestion hors ligne du restaurant"

    WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayName" "${PRODUIT}"
    WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayIcon" "$INSTDIR\${PROGRAMME},0"
    WriteRegStr HKCU "${CLE_DESINSTALLATION}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${CLE_DESINSTALLATION}" "Publisher" "${EDITEUR}"
    WriteRegStr HKCU "${CLE_DESINSTALLATION}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${CLE_DESINSTALLATION}" "UninstallString" '"$INSTDIR\${DESINSTALLATEUR}"'
    WriteRegStr HKCU "${CLE_DESINSTALLATION}" "QuietUninstallString" '"$INSTDIR\${DESINSTALLATEUR}" /S'
    WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoModify" 1
    WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${CLE_DESINSTALLATION}" "EstimatedSize" $0
SectionEnd

Section "Raccourci sur le Bureau" SectionBureau
    CreateShortcut "$DESKTOP\${RACCOURCI}" "$INSTDIR\${PROGRAMME}" "" "$INSTDIR\${PROGRAMME}" 0 \
        SW_SHOWNORMAL "" "Gestion hors ligne du restaurant"
SectionEnd

; The uninstaller's one question: erase the restaurant's data too? Unticked, and never asked when silent.
Var CaseDonnees
Var EffacerDonnees

Function un.PageDonnees
    !insertmacro MUI_HEADER_TEXT "Données du restaurant" "Choisissez si elles sont effacées avec le programme."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 36u "Les données du restaurant restent sur cet ordinateur : une nouvelle installation de KALUMO Sobalo les retrouve telles quelles."
    Pop $0
    ${NSD_CreateCheckbox} 0 40u 100% 30u "Effacer aussi les données du restaurant (base de données, état Wi-Fi). Les documents enregistrés dans Documents\KALUMO Sobalo sont conservés."
    Pop $CaseDonnees
    ${NSD_CreateLabel} 0 76u 100% 24u "Attention : cet effacement est définitif. Faites d'abord une sauvegarde depuis KALUMO Sobalo si vous voulez garder vos données."
    Pop $0
    nsDialogs::Show
FunctionEnd

Function un.QuitterPageDonnees
    ${NSD_GetState} $CaseDonnees $EffacerDonnees
FunctionEnd

Section "Uninstall"
    Call un.RetirerProgramme
    Delete "$INSTDIR\${DESINSTALLATEUR}"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${RACCOURCI}"
    Delete "$DESKTOP\${RACCOURCI}"
    DeleteRegKey HKCU "${CLE_DESINSTALLATION}"
    ${If} $EffacerDonnees == ${BST_CHECKED}
        ; The window's browser profile with its database, and the Wi-Fi server's state (under the
        ; interface's identifier, or the server's own before the interface ever published).
        RMDir /r "$LOCALAPPDATA\com.kalumo.sobalo"
        RMDir /r "$LOCALAPPDATA\KALUMO\com.kalumo.sobalo"
        RMDir /r "$LOCALAPPDATA\KALUMO\com.kalumo.app"
        RMDir "$LOCALAPPDATA\KALUMO"
    ${EndIf}
SectionEnd
