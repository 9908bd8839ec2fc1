/*
 * Defines the import settings with their start-up values, which ResetImportState repeats, so a
 * changed default has to be edited in both places.
 */
#include "images/ImportState.h"

bool ImportingOn = true;
int ImportInsertMode = ImportAtEnd;
int ImportPosition = 0;
bool ImportReverse = false;
bool ImportFollowImages = false;
bool ImportCreateSubject = false;
bool ImportUseExif = true;

void ResetImportState()
{
    ImportingOn = true;
    ImportInsertMode = ImportAtEnd;
    ImportPosition = 0;
    ImportReverse = false;
    ImportFollowImages = false;
    ImportCreateSubject = false;
    ImportUseExif = true;
}
