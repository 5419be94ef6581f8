// Control and string ids of the options dialog, shared by the resource
// script and the dialog procedure. Plain #defines so that the resource
// compiler's preprocessor reads them too.
#pragma once

#define IDC_ACHROMATIC 100       // auto check box: achromatic (1 marked, 0 clear)
#define IDC_DIRECTION_FIRST 110  // auto radio: direction 0 (top-left to bottom-right)
#define IDC_DIRECTION_LAST 111   // auto radio: direction 1 (bottom-right to top-left)
#define IDS_TITLE 100            // string table: the filter's title
