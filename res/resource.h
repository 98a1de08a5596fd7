// Resource ids shared by the template, the icon and the code.
#pragma once

#define IDD_MAIN_DIALOG 102
#define IDI_MAIN_ICON 128

#define IDC_LOAD 1000
#define IDC_PATH 1001
#define IDC_PW_VIEW 1002
#define IDC_PW_SCROLL 1003
#define IDC_NGWORD 1004
#define IDC_CURRENT 1005
#define IDC_TOTAL 1006
#define IDC_ADD_NG 1007
#define IDC_DELETE_PW 1008
#define IDC_SAVE_NEWPW 1009
#define IDC_DELETED 1011
#define IDC_SAVE_HAZURE 1012
#define IDC_SAVE_NGLOG 1013
