#pragma once

#include <string>

namespace QuillonTest
{

// The whole output of "quillon -help" with no feature registered: banner, description table,
// the help block of every built-in option of the shipped configuration, and the status line.
// Lines keep their trailing blanks: the tables pad every cell to its column.
inline const std::string HelpGolden = R"GOLDEN(============================================================================
Vexel(R) Quillon
2.3.1
Copyright (c) 2026 The Quillon developers
 *** AUTHORIZED FOR VEXEL NDA CUSTOMERS ONLY *** 
============================================================================

quillon Description                                                   
----------------------------------------------------------------------
Vexel Quillon is a tool to configure and interact with Vexel SSDs.    

-help [keyword]

    Description                                                                
   ----------------------------------------------------------------------------
    Display the help string and exit.All other arguments will be ignored.      

    Arguments                                                                
   --------------------------------------------------------------------------
    [keyword]    -  (Optional) Perform a keyword search on each feature name 
                    and feature description. Put quotes around the keyword   
                    when wanting to include spaces.                          
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    quillon -help                                                              
    quillon -help drive_index                                                  

-license

    Description                                                                
   ----------------------------------------------------------------------------
    Display the tool's software license.                                       

    Example                                                                    
   ----------------------------------------------------------------------------
    quillon -license                                                           

-log [filename]

    Description                                                                
   ----------------------------------------------------------------------------
    Saves a debug log of the execution steps the tool took to run the selected 
    functionality. By default the log is saved to a file with the name in the  
    following format: 'LOG_{date}_{time}.txt'                                  

    Arguments                                                                
   --------------------------------------------------------------------------
    [filename]    -  (Optional) Save the log file using the given name       
                     instead of the default.                                 
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    quillon -log                                                               
    quillon -log myLog.txt                                                     

-drive_list [filename]

    Description                                                                
   ----------------------------------------------------------------------------
    Display a list of attached drives to the screen. All other arguments       
    besides -help will be ignored. For each detected drive, the drive's index, 
    model string, serial number, firmware revision, and device path will be    
    displayed.                                                                 

    Arguments                                                                
   --------------------------------------------------------------------------
    [filename]    -  (Optional) Save the drive list information to the given 
                     file. File will be in CSV format.                       
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    quillon -drive_list                                                        
    quillon -drive_list drive_list_output.txt                                  

-drive_index (index_num)

    Description                                                                
   ----------------------------------------------------------------------------
    Use to select a specific drive to interact with. Drive selection is made by
    index value. You must specify a drive for most features to work. If no     
    other parameters are specified then basic information of the selected drive
    will be displayed.                                                         

    Arguments                                                                
   --------------------------------------------------------------------------
    (index_num)    -  (Required) A valid drive index number. See the output  
                      of -drive_list for the index value of each attached    
                      drive.                                                 
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    quillon -drive_index 1                                                     

-drive_serial (serial_num)

    Description                                                                
   ----------------------------------------------------------------------------
    Use to select a specific drive to interact with. Drive selection is made by
    drive serial number. You must specify a drive for most features to work.If 
    no other parameters are specified then basic information of the selected   
    drive will be displayed.                                                   

    Arguments                                                                
   --------------------------------------------------------------------------
    (serial_num)    -  (Required) A valid serial number of an attached drive.
                       See the output of -drive_list for the serial number of
                       each attached drive.                                  
                                                                             
                                                                             

    Example                                                                    
   ----------------------------------------------------------------------------
    quillon -drive_serial SN0123456789                                         

-drive_path (path)

    Description                                                                
   ----------------------------------------------------------------------------
    Use to select a specific drive to interact with. Drive selection is made by
    drive's path. You must specify a drive for most features to work. If no    
    other parameters are specified then basic information of the selected drive
    will be displayed.                                                         

    Arguments                                                                 
   ---------------------------------------------------------------------------
    (path)     -  (Required) A valid drive path of an attached drive. See the 
                  output of -drive_list for the drive path of each attached   
                  drive.                                                      
                                                                              
                                                                              

    Example                                                                    
   ----------------------------------------------------------------------------
    quillon -drive_path \\.\PHYSICALDRIVE2                                     

-force

    Description                                                                
   ----------------------------------------------------------------------------
    Use to bypass all the user prompts.                                        

    Example                                                                    
   ----------------------------------------------------------------------------
    quillon -drive_index 1 -[Feature_with_prompt] -force                       

-volatile

    Description                                                                
   ----------------------------------------------------------------------------
    Set the volatile option flag for SCT Feature Control. Setting this flag    
    will make the changes not persist after a power cycle.                     

    Example                                                                    
   ----------------------------------------------------------------------------
    quillon -drive_index 1 -wc_state 2 -volatile                               

-controller

    Description                                                                
   ----------------------------------------------------------------------------
    Use to parse NVMe identify controller data. Must be used with -identify    
    option; it is ignored with all other options. Selected drive must support  
    NVMe commands                                                              

    Example                                                                    
   ----------------------------------------------------------------------------
    quillon -drive_index 2 -identify -controller                               

-filename

    Description                                                                
   ----------------------------------------------------------------------------
    If supported by a feature, this option will allow for saving output to the 
    specified filename. File type is defined by the feature                    

    Example                                                                    
   ----------------------------------------------------------------------------
    quillon -drive_index 2 -get_log 1 -filename bin.bin                        

-nsid

    Description                                                                
   ----------------------------------------------------------------------------
    Used to specify a namespace ID. Used with NVMe commands that may require a 
    namespace ID such as the namespace management command.                     

    Example                                                                    
   ----------------------------------------------------------------------------
    quillon -drive_index 2 -identify_active_ns -nsid 1                         


Completed successfully.                                                      
)GOLDEN";

}  // namespace QuillonTest
