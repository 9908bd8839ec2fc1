#pragma once
// "Pose Sets": the operator's list of pose sets, each shown by its description, and the pose
// names of the chosen set. The dialog works on copies; only OK replaces the sets of CPoses.

#include "screens/poses/Poses.h"

#include <QDialog>

#include <map>

class CGridCtrl;
class QPushButton;

class CPoseSetsDlg : public QDialog
{
public:
    enum : int {
        IDD = 722,
        IDC_SETS = 3481,
        IDC_SET_UP = 3482,
        IDC_SET_DOWN = 3483,
        IDC_NEW_SET = 3484,
        IDC_REMOVE_SET = 3485,
        IDC_POSES = 3486,
        IDC_ADD_POSE = 3487,
        IDC_REMOVE_POSE = 3488,
        IDC_POSE_UP = 3489,
        IDC_POSE_DOWN = 3490,
    };

    CPoseSetsDlg(CPoses &poses, QWidget *parent = nullptr);
    ~CPoseSetsDlg() override;

    void accept() override;

    CGridCtrl *SetList() const { return m_sets; }
    CGridCtrl *PoseList() const { return m_poseList; }
    int ShownSetRow() const { return m_shownSetRow; }

private:
    // A set row's working copy: what the grid cannot show. The description lives in the cell.
    struct WORKING
    {
        QString name;
        std::vector<QString> poses;
    };

    void SetUpGrid(CGridCtrl *grid);
    int AddSetRow(const CPoses::POSE_SET &set);
    WORKING *Working(int row);
    void StorePoses();
    void LoadPoses();
    void UpdateButtons();
    void OnNewSet();
    void OnRemoveSet();
    void OnAddPose();
    void OnRemovePose();
    void MoveSet(int direction);
    void MovePose(int direction);
    void OnSetRowChanged();

    CPoses &m_poses;
    CGridCtrl *m_sets = nullptr;
    CGridCtrl *m_poseList = nullptr;
    // The rows hold a key into this map, so the copies live exactly as long as the dialog.
    std::map<int, WORKING> m_working;
    int m_nextKey = 1;
    int m_shownSetRow = -1;
};
